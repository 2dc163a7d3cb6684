// Implements KSPropertyConfigurator: sets up the logging service from a property table.
#include "engine/logging/config/KSPropertyConfigurator.h"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/logging/KSCategory.h"
#include "engine/logging/KSCategoryRepository.h"
#include "engine/logging/KSLogLevel.h"
#include "engine/logging/KSLogManager.h"
#include "engine/logging/KSSystemLog.h"
#include "engine/logging/appender/KSAppender.h"
#include "engine/logging/condition/KSConditionalAppender.h"
#include "engine/logging/layout/KSLayout.h"
#include "engine/runtime/reflection/KSAbstractInvokeContext.h"
#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/container/KSMap.h"
#include "engine/runtime/reflection/KSMethodResolver.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "engine/runtime/container/KSVector.h"

namespace KSLG {

namespace {

using Text = std::u16string_view;

constexpr Text kRootWord = u"Core_Logging";
constexpr Text kLevelFormWord = u"LogLevel";
constexpr int32_t kMaxKeyWords = 4;

bool IsKeySeparator(char16_t c) { return c == u'.' || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsLoggerSeparator(char16_t c) { return c == u',' || c == u' ' || c == u'\t'; }
bool IsPropertySeparator(char16_t c) { return IsLoggerSeparator(c) || c == u'\r' || c == u'\n'; }
bool IsLevelFormSeparator(char16_t c) { return c == u'(' || c == u')' || c == u' ' || c == u'\t'; }
bool IsCSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The words of a key; a fifth or later word plays no part.
struct KeyWords {
  Text word[kMaxKeyWords];
  size_t start[kMaxKeyWords] = {};
  int32_t count = 0;
};

KeyWords SplitKey(Text key) {
  KeyWords words;
  size_t at = 0;
  while (words.count < kMaxKeyWords) {
    while (at < key.size() && IsKeySeparator(key[at]))
      ++at;
    if (at >= key.size()) break;
    const size_t begin = at;
    while (at < key.size() && !IsKeySeparator(key[at]))
      ++at;
    words.start[words.count] = begin;
    words.word[words.count] = key.substr(begin, at - begin);
    ++words.count;
  }
  return words;
}

// Calls `visit` with each non-empty item between separators, left to right,
// and the item's offset; stops when `visit` answers false.
template <class IsSeparator, class Visit> void ForEachItem(Text value, IsSeparator isSeparator, Visit&& visit) {
  size_t at = 0;
  for (;;) {
    while (at < value.size() && isSeparator(value[at]))
      ++at;
    if (at >= value.size()) return;
    const size_t begin = at;
    while (at < value.size() && !isSeparator(value[at]))
      ++at;
    if (!visit(value.substr(begin, at - begin), begin)) return;
  }
}

// As the C library's atoi reads it, with out-of-range values held at the
// nearest limit instead of undefined.
int32_t LeadingInteger(Text text) {
  size_t at = 0;
  while (at < text.size() && IsCSpace(text[at]))
    ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
  int64_t magnitude = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
    if (magnitude <= INT32_MAX) magnitude = magnitude * 10 + (text[at] - u'0');
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// A level word, or "LogLevel" alone or followed by separators and a number.
bool ParseLevel(Text item, KSLogLevel* level) {
  for (int32_t index = 0; index < KS_LOG_LEVEL_WORD_COUNT; ++index)
    if (item == Text(kLogLevelWords[index])) {
      *level = kLogLevelNumbers[index];
      return true;
    }
  if (item.substr(0, kLevelFormWord.size()) != kLevelFormWord) return false;
  Text rest = item.substr(kLevelFormWord.size());
  if (!rest.empty() && !IsLevelFormSeparator(rest[0])) return false;
  while (!rest.empty() && IsLevelFormSeparator(rest[0]))
    rest.remove_prefix(1);
  *level = LeadingInteger(rest);
  return true;
}

// The decimal number at the start of the item (sign, digits, one point,
// exponent), read without the C locale's help so that a process running
// under a locale with a decimal comma reads "1.5" the same. Items with more
// than one point, or whose number is 0, are no number.
bool ParseNumber(Text item, double* value) {
  size_t points = 0;
  for (char16_t c : item)
    if (c == u'.') ++points;
  if (points > 1) return false;
  size_t at = 0;
  while (at < item.size() && IsCSpace(item[at]))
    ++at;
  std::string digits;
  auto take = [&](auto accept) {
    size_t taken = 0;
    while (at < item.size() && accept(item[at])) {
      digits.push_back(static_cast<char>(item[at++]));
      ++taken;
    }
    return taken;
  };
  auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  if (at < item.size() && (item[at] == u'+' || item[at] == u'-')) {
    if (item[at] == u'-') digits.push_back('-');
    ++at;
  }
  size_t mantissa = take(isDigit);
  if (at < item.size() && item[at] == u'.') {
    digits.push_back('.');
    ++at;
    mantissa += take(isDigit);
  }
  if (mantissa == 0) return false;
  if (at < item.size() && (item[at] == u'e' || item[at] == u'E')) {
    const size_t mark = at;
    const size_t length = digits.size();
    digits.push_back('e');
    ++at;
    if (at < item.size() && (item[at] == u'+' || item[at] == u'-')) digits.push_back(static_cast<char>(item[at++]));
    if (take(isDigit) == 0) {
      at = mark;
      digits.resize(length);
    }
  }
  double number = 0.0;
  const std::from_chars_result read = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (read.ec != std::errc()) return false;
  *value = number;
  return number != 0.0;
}

// Object names compare by length first, then by code units.
struct NameLess {
  bool operator()(Text a, Text b) const {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  }
};
using ObjectTable = KSUT::KSMap<Text, KSRF::KSTypedArg, NameLess>;

KSRF::KSRuntimeClass* AppenderClass() { return KSRF::KSRuntimeClassImpl<KSAppender>::GetInstance(); }
KSRF::KSRuntimeClass* LayoutClass() { return KSRF::KSRuntimeClassImpl<KSLayout>::GetInstance(); }

class Run {
public:
  Run(KSSY::KSPropertyTable* properties, KSKR::KSAllocator* allocator, KSCategoryRepository* repository)
      : properties_(properties), allocator_(allocator), repository_(repository), objects_(allocator) {}

  bool Execute() {
    ApplySystemLogLevel();
    bool created = true;
    for (const auto& entry : *properties_)
      created = CreateObject(entry.first) && created;
    bool set = true;
    for (const auto& entry : *properties_)
      set = SetProperty(entry.first) && set;
    ActivateAppenders();
    for (const auto& entry : *properties_)
      ConfigureLogger(entry.first);
    return created && set;
  }

private:
  KSTX::KSWString Value(Text key) const { return properties_->GetString(key, u""); }
  KSTX::KSWString Copy(Text text) const { return KSTX::KSWString(text.data(), text.size(), allocator_); }

  void ApplySystemLogLevel() {
    const KSTX::KSWString value = Value(u"Core_Logging.SystemLogLevel");
    for (int32_t index = 0; index < KS_LOG_LEVEL_WORD_COUNT; ++index)
      if (Text(value) == Text(kLogLevelWords[index])) KSSetSystemLogLevel(index);
  }

  // Pass 1: "Core_Logging.<kind>.<name> = <class>".
  bool CreateObject(Text key) {
    const KeyWords words = SplitKey(key);
    if (words.count != 3 || words.word[0] != kRootWord || words.word[1] == u"Logger") return true;
    const Text name = words.word[2];
    if (objects_.find(name) != objects_.end()) return true;
    const KSTX::KSWString fullName = Copy(key.substr(words.start[2]));
    if (words.word[1] == u"Appender" && repository_->ExistsAppender(fullName.c_str())) {
      KSAppender* appender = repository_->GetAppender(fullName.c_str());
      KSRF::KSRuntimeClass* runtimeClass = appender->GetRuntimeClass();
      objects_.emplace(name, KSRF::KSTypedArg{runtimeClass ? runtimeClass : AppenderClass(), appender});
      return true;
    }
    if (words.word[1] == u"Layout" && repository_->ExistsLayout(fullName.c_str())) {
      KSLayout* layout = repository_->GetLayout(fullName.c_str());
      KSRF::KSRuntimeClass* runtimeClass = layout->GetRuntimeClass();
      objects_.emplace(name, KSRF::KSTypedArg{runtimeClass ? runtimeClass : LayoutClass(), layout});
      return true;
    }
    const KSTX::KSWString className = Value(key);
    KSRF::KSRuntimeClass* runtimeClass = KSRF::KSRuntimeClass::FindByName(className.c_str());
    if (!runtimeClass) return false;
    KSRF::KSRuntimeConstructionContext context(KSLogManager::GetInstance()->GetLoggingAllocator());
    KSRF::KSTypedArg made = runtimeClass->CreateInstance(&context);
    if (!made.object) return false;
    if (KSAppender* appender = KSRF::KSRuntimeClassImpl<KSAppender>::DynamicCast(made)) {
      appender->SetName(fullName.c_str());
      if (!repository_->AddAppender(appender)) return Discard(made);
    } else if (KSLayout* layout = KSRF::KSRuntimeClassImpl<KSLayout>::DynamicCast(made)) {
      layout->SetName(fullName.c_str());
      if (!repository_->AddLayout(layout)) return Discard(made);
    }
    objects_.emplace(name, made);
    return true;
  }

  // An appender or layout the repository refused has no owner: it goes, and
  // its name stays free for no one to reach it through.
  static bool Discard(KSRF::KSTypedArg& made) {
    made.runtimeClass->DestroyInstance(made, nullptr);
    return false;
  }

  // Pass 2: "Core_Logging.<kind>.<name>.<property> = <arguments>".
  bool SetProperty(Text key) {
    const KeyWords words = SplitKey(key);
    if (words.count < 4 || words.word[0] != kRootWord || words.word[1] == u"Logger") return true;
    auto found = objects_.find(words.word[2]);
    if (found == objects_.end()) return false;
    return CallProperty(found->second, words.word[3], Value(key));
  }

  bool CallProperty(const KSRF::KSTypedArg& target, Text property, const KSTX::KSWString& value) {
    KSTX::KSWString methodName = Copy(property);
    KSRF::KSMethodResolver* method = KSRF::KSRuntimeClass::FindMethod(target.runtimeClass, methodName.c_str());
    if (!method) {
      methodName = Copy(u"Set");
      methodName.append(property.data(), property.size());
      method = KSRF::KSRuntimeClass::FindMethod(target.runtimeClass, methodName.c_str());
    }
    if (!method) return false;
    KSRF::KSMethodInvokeContext context;
    context.SetTarget(target);
    if (!FillArguments(context, value)) return false;
    if (!method->Invoke(&context)) return false;
    // A setter that answers with a boolean refused the value when it answers
    // false (a conditional appender's targets that would form a loop).
    const KSRF::KSInvokeResult& result = context.GetResult();
    if (result.kind == KSRF::KS_INVOKE_RESULT_NUMBER && result.key == KSRF::KSTypeKeys<bool>::Value())
      return result.GetUnsigned() != 0;
    return true;
  }

  // False for an empty value and for more items than the argument slots
  // hold: a value is never cut short silently.
  bool FillArguments(KSRF::KSMethodInvokeContext& context, const KSTX::KSWString& value) {
    int32_t index = 0;
    bool overfull = false;
    ForEachItem(Text(value), IsPropertySeparator, [&](Text item, size_t) {
      if (index >= KSRF::KS_INVOKE_MAX_ARGUMENTS) {
        overfull = true;
        return false;
      }
      const bool more = SetArgument(context, index, item, value);
      ++index;
      return more;
    });
    return index > 0 && !overfull;
  }

  // Stores one item; false once the whole value became the text argument.
  bool SetArgument(KSRF::KSMethodInvokeContext& context, int32_t index, Text item, const KSTX::KSWString& value) {
    KSLogLevel level = 0;
    double number = 0.0;
    if (ParseLevel(item, &level)) {
      context.SetInt(index, level);
    } else if (item == u"true" || item == u"yes") {
      context.SetBool(index, true);
    } else if (item == u"false" || item == u"no") {
      context.SetBool(index, false);
    } else if (item == u"0") {
      context.SetInt(index, 0);
    } else if (item == u"NULL") {
      context.SetNull(index);
    } else if (auto found = objects_.find(item); found != objects_.end()) {
      context.SetTypedArg(index, found->second);
    } else if (ParseNumber(item, &number)) {
      context.SetDouble(index, number);
    } else {
      context.SetWideString(index, value.c_str());
      return false;
    }
    return true;
  }

  // The repository destroys the appenders that refuse to start. A
  // conditional appender of this text must not keep pointing at one of
  // them, so its targets are checked against what the repository still
  // holds once activation is over.
  void ActivateAppenders() {
    struct Target {
      KSConditionalAppender* conditional;
      KSAppender* appender[2];
      KSTX::KSWString name[2];
      bool held[2];
    };
    KSUT::KSVector<Target> targets(allocator_);
    for (auto& entry : objects_) {
      if (!entry.second.runtimeClass ||
          !entry.second.runtimeClass->IsDerivedFrom(KSRF::KSRuntimeClassImpl<KSConditionalAppender>::GetInstance()))
        continue;
      auto* conditional = static_cast<KSConditionalAppender*>(entry.second.object);
      Target target{conditional,
                    {conditional->GetAppender(true), conditional->GetAppender(false)},
                    {Copy(u""), Copy(u"")},
                    {false, false}};
      for (int32_t side = 0; side < 2; ++side) {
        if (!target.appender[side]) continue;
        target.name[side] = Copy(Text(target.appender[side]->GetName()));
        target.held[side] = Holds(target.name[side], target.appender[side]);
      }
      targets.push_back(std::move(target));
    }
    repository_->ActivateAppenders();
    for (Target& target : targets) {
      bool changed = false;
      for (int32_t side = 0; side < 2; ++side)
        if (target.held[side] && !Holds(target.name[side], target.appender[side])) {
          target.appender[side] = nullptr;
          changed = true;
        }
      if (changed) target.conditional->SetAppender(target.appender[0], target.appender[1]);
    }
  }

  // Compares addresses only: `appender` may be gone.
  bool Holds(const KSTX::KSWString& name, const KSAppender* appender) {
    return repository_->ExistsAppender(name.c_str()) && repository_->GetAppender(name.c_str()) == appender;
  }

  // Pass 3: "Core_Logging.RootLogger = ..." and "Core_Logging.Logger.<category> = ...".
  void ConfigureLogger(Text key) {
    const KeyWords words = SplitKey(key);
    if (words.count < 2 || words.word[0] != kRootWord) return;
    KSTX::KSWString categoryName = Copy(u"");
    if (words.word[1] == u"Logger") {
      if (words.count < 3) return;
      if (words.word[2] != u"ROOT") categoryName = Copy(key.substr(words.start[2]));
    } else if (words.word[1] != u"RootLogger") {
      return;
    }
    KSCategory* category = repository_->CreateCategory(categoryName.c_str());
    if (!category) return;
    const KSTX::KSWString value = Value(key);
    ForEachItem(Text(value), IsLoggerSeparator, [&](Text item, size_t) {
      KSLogLevel level = 0;
      if (ParseLevel(item, &level)) {
        category->SetLevel(level);
      } else if (item == u"TERMINATE") {
        category->SetTerminating(true);
      } else if (item == u"THROUGH") {
        category->SetTerminating(false);
      } else {
        const KSTX::KSWString appenderName = Copy(item);
        category->AddAppender(appenderName.c_str());
      }
      return true;
    });
  }

  KSSY::KSPropertyTable* properties_;
  KSKR::KSAllocator* allocator_;
  KSCategoryRepository* repository_;
  ObjectTable objects_;
};

} // namespace

bool KSPropertyConfigurator::Configure(KSSY::KSPropertyTable* properties, KSKR::KSAllocator* allocator) {
  if (!KSLoggingEnabled.load(std::memory_order_acquire) || !properties) return false;
  KSCategoryRepository* repository = KSLogManager::GetInstance()->GetCategoryRepository();
  if (!repository) return false;
  Run run(properties, allocator, repository);
  return run.Execute();
}

} // namespace KSLG

// The strong definition of the runtime's start-up hook.
bool KSConfigureLoggingFromProperties(KSSY::KSPropertyTable* table, KSKR::KSAllocator* allocator) {
  return KSLG::KSPropertyConfigurator::Configure(table, allocator);
}
