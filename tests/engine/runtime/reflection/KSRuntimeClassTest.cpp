#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/reflection/KSMethodResolver.h"
#include "engine/runtime/reflection/KSPrimitiveRuntimeClass.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace runtime_class_test {

using KSRF::KSRuntimeClass;
using KSRF::KSTypedArg;
using KSRF::KSTypeKey;
using KSRF::KSTypeKeys;

namespace rtc {

int destroyedShapes = 0;
int destroyedCircles = 0;

struct Shape {
  virtual ~Shape() { ++destroyedShapes; }
  int32_t sides = 0;
};
struct Circle : Shape {
  ~Circle() override { ++destroyedCircles; }
  double radius = 1.0;
};
struct Unrelated {
  virtual ~Unrelated() = default;
  int64_t payload[3] = {};
};
struct FirstTwin {};
struct SecondTwin {};
struct PatternLayout {};
struct NeverRegistered {};

} // namespace rtc

// Registered from this file's static initialisers, in whatever order the
// linker puts them relative to the engine's own.
KS_RUNTIME_CLASS(rtc::Shape, "RtcShape");
KS_RUNTIME_CLASS(rtc::Circle, "RtcCircle");
KS_RUNTIME_CLASS_BASE(rtc::Circle, rtc::Shape);
KS_RUNTIME_CLASS(rtc::Unrelated, "RtcUnrelated");
KS_RUNTIME_CLASS(rtc::FirstTwin, "RtcTwin");
KS_RUNTIME_CLASS(rtc::SecondTwin, "RtcTwin");
KS_RUNTIME_CLASS(rtc::PatternLayout, "RtcPatternLayout");

namespace {

template <class T> KSRuntimeClass* ClassOf() { return KSRF::KSRuntimeClassImpl<T>::GetInstance(); }

std::u16string Wide(const char* ascii) { return std::u16string(ascii, ascii + std::strlen(ascii)); }

// A class made by a test and destroyed at its end, so that base links and
// method lists start empty each time.
class LocalClass final : public KSRuntimeClass {
public:
  explicit LocalClass(const char* name) : name_(name), wideName_(Wide(name)) {}
  const char* GetName() const override { return name_; }
  const char16_t* GetWideName() const override { return wideName_.c_str(); }
  KSTypeKey GetTypeKey() const override { return reinterpret_cast<KSTypeKey>(&keys_[0]); }
  KSTypeKey GetValueKey() const override { return reinterpret_cast<KSTypeKey>(&keys_[1]); }
  KSTypeKey GetSecondaryKey() const override { return reinterpret_cast<KSTypeKey>(&keys_[2]); }
  KSTypeKey GetPointerKey() const override { return reinterpret_cast<KSTypeKey>(&keys_[3]); }
  bool IsPrimitive() const override { return false; }
  void DestroyInstance(KSTypedArg& object, KSKR::KSAllocator*) const override { object.object = nullptr; }
  int32_t GetSize() const override { return 0; }

private:
  const char* name_;
  std::u16string wideName_;
  char keys_[4] = {};
};

// The registry only stores invokers; distinct addresses stand in for them.
using MethodInvoker = KSRF::KSMethodInvoker<KSRF::KSMethodInvokeContext>;
using ConstructorInvoker = KSRF::KSMethodInvoker<KSRF::KSRuntimeConstructionContext>;
alignas(8) char invokerSlots[8][8];
MethodInvoker* Invoker(int index) { return reinterpret_cast<MethodInvoker*>(invokerSlots[index]); }
ConstructorInvoker* Constructor(int index) { return reinterpret_cast<ConstructorInvoker*>(invokerSlots[index]); }

std::vector<MethodInvoker*> InvokersOf(const KSRF::KSMethodResolver* entry) {
  std::vector<MethodInvoker*> invokers;
  for (uint64_t i = 0; i < entry->GetInvokerCount(); ++i)
    invokers.push_back(entry->GetInvoker<KSRF::KSMethodInvokeContext>(i));
  return invokers;
}

struct PrimitiveCase {
  const char* name;
  int32_t size;
  KSRuntimeClass* (*get)();
};

const PrimitiveCase kPrimitives[] = {
    {"void", 0, KSRF::KSGetPrimitiveRuntimeClass<void>},
    {"ks_int8", 1, KSRF::KSGetPrimitiveRuntimeClass<signed char>},
    {"ks_int16", 2, KSRF::KSGetPrimitiveRuntimeClass<short>},
    {"ks_int32", 4, KSRF::KSGetPrimitiveRuntimeClass<int>},
    {"ks_int64", 8, KSRF::KSGetPrimitiveRuntimeClass<long long>},
    {"ks_uint8", 1, KSRF::KSGetPrimitiveRuntimeClass<unsigned char>},
    {"ks_uint16", 2, KSRF::KSGetPrimitiveRuntimeClass<unsigned short>},
    {"ks_uint32", 4, KSRF::KSGetPrimitiveRuntimeClass<unsigned int>},
    {"ks_uint64", 8, KSRF::KSGetPrimitiveRuntimeClass<unsigned long long>},
    {"ks_char", 1, KSRF::KSGetPrimitiveRuntimeClass<char>},
    {"ks_float32", 4, KSRF::KSGetPrimitiveRuntimeClass<float>},
    {"ks_float64", 8, KSRF::KSGetPrimitiveRuntimeClass<double>},
    {"ks_int8 **", 8, KSRF::KSGetPrimitiveRuntimeClass<signed char**>},
    {"ks_int16 **", 8, KSRF::KSGetPrimitiveRuntimeClass<short**>},
    {"ks_int32 **", 8, KSRF::KSGetPrimitiveRuntimeClass<int**>},
    {"ks_int64 **", 8, KSRF::KSGetPrimitiveRuntimeClass<long long**>},
    {"ks_uint8 **", 8, KSRF::KSGetPrimitiveRuntimeClass<unsigned char**>},
    {"ks_uint16 **", 8, KSRF::KSGetPrimitiveRuntimeClass<unsigned short**>},
    {"ks_uint32 **", 8, KSRF::KSGetPrimitiveRuntimeClass<unsigned int**>},
    {"ks_uint64 **", 8, KSRF::KSGetPrimitiveRuntimeClass<unsigned long long**>},
    {"ks_char **", 8, KSRF::KSGetPrimitiveRuntimeClass<char**>},
    {"ks_float32 **", 8, KSRF::KSGetPrimitiveRuntimeClass<float**>},
    {"ks_float64 **", 8, KSRF::KSGetPrimitiveRuntimeClass<double**>},
    {"void**", 8, KSRF::KSGetPrimitiveRuntimeClass<void**>},
    {"bool", 1, KSRF::KSGetPrimitiveRuntimeClass<bool>},
    {"bool **", 8, KSRF::KSGetPrimitiveRuntimeClass<bool**>},
    {"ks_wchar", 2, KSRF::KSGetPrimitiveRuntimeClass<char16_t>},
    {"ks_wchar **", 8, KSRF::KSGetPrimitiveRuntimeClass<char16_t**>},
};

// What this binary registers, besides the engine's 29 primitive classes: this
// file's classes and those of KSMethodResolverTest.cpp.
const char* const kRegisteredHere[] = {"RtcShape", "RtcCircle",        "RtcUnrelated", "RtcTwin",
                                       "RtcTwin",  "RtcPatternLayout", "RfShape",      "RfCircle",
                                       "RfOther",  "RfWidget",         "RfThrowing",   "RfPair"};

std::vector<KSRuntimeClass*> AllClasses() {
  return std::vector<KSRuntimeClass*>(KSRuntimeClass::BeginClasses(), KSRuntimeClass::EndClasses());
}

} // namespace

TEST(KSRuntimeClassRegistryTest, CountsExactlyThePrimitivesAndTheClassesThisBinaryRegisters) {
  const std::vector<KSRuntimeClass*> classes = AllClasses();
  ASSERT_EQ(classes.size(), 29u + std::size(kRegisteredHere));
  EXPECT_EQ(std::set<KSRuntimeClass*>(classes.begin(), classes.end()).size(), classes.size());
  for (const PrimitiveCase& primitive : kPrimitives)
    EXPECT_NE(KSRuntimeClass::FindByName(primitive.name), nullptr) << primitive.name;
  EXPECT_NE(KSRuntimeClass::FindByName("<function>"), nullptr);
  for (const char* name : kRegisteredHere)
    EXPECT_NE(KSRuntimeClass::FindByName(name), nullptr) << name;
  EXPECT_EQ(KSRuntimeClass::FindByTypeKey(ClassOf<rtc::SecondTwin>()->GetTypeKey()), ClassOf<rtc::SecondTwin>());
}

TEST(KSRuntimeClassRegistryTest, ClassTableRunsByNameLengthAndKeepsRegistrationOrderWithinALength) {
  std::vector<std::string> eightLong;
  uint64_t previous = 0;
  for (KSRuntimeClass* runtimeClass : AllClasses()) {
    const std::string name = runtimeClass->GetName();
    EXPECT_GE(name.size(), previous) << name;
    previous = name.size();
    if (name.size() == 8 && runtimeClass->IsPrimitive()) eightLong.push_back(name);
  }
  EXPECT_EQ(eightLong, (std::vector<std::string>{"ks_int16", "ks_int32", "ks_int64", "ks_uint8", "ks_wchar"}));
}

TEST(KSRuntimeClassRegistryTest, EveryPrimitiveIsFoundByNameWideNameAndEachOfItsKeys) {
  for (const PrimitiveCase& primitive : kPrimitives) {
    SCOPED_TRACE(primitive.name);
    KSRuntimeClass* runtimeClass = primitive.get();
    ASSERT_NE(runtimeClass, nullptr);
    EXPECT_EQ(KSRuntimeClass::FindByName(primitive.name), runtimeClass);
    EXPECT_EQ(KSRuntimeClass::FindByName(Wide(primitive.name).c_str()), runtimeClass);
    EXPECT_STREQ(runtimeClass->GetName(), primitive.name);
    EXPECT_EQ(std::u16string(runtimeClass->GetWideName()), Wide(primitive.name));
    EXPECT_EQ(runtimeClass->GetSize(), primitive.size);
    EXPECT_TRUE(runtimeClass->IsPrimitive());
    EXPECT_EQ(runtimeClass->GetBaseClass(), nullptr);
    EXPECT_EQ(runtimeClass->GetConstructorEntry(), nullptr);
    EXPECT_TRUE(runtimeClass->GetMethodEntries().empty());
    for (KSTypeKey key : {runtimeClass->GetTypeKey(), runtimeClass->GetValueKey(), runtimeClass->GetSecondaryKey(),
                          runtimeClass->GetPointerKey()}) {
      EXPECT_EQ(KSRuntimeClass::FindByTypeKey(key), runtimeClass);
      EXPECT_EQ(KSRuntimeClass::GetNameByTypeKey(key), runtimeClass->GetName());
      EXPECT_EQ(KSRuntimeClass::GetWideNameByTypeKey(key), runtimeClass->GetWideName());
    }
  }
  KSRuntimeClass* function = KSRuntimeClass::FindByName("<function>");
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->GetSize(), 1);
  EXPECT_TRUE(function->IsPrimitive());
  EXPECT_EQ(KSRuntimeClass::FindByTypeKey(function->GetPointerKey()), function);
}

TEST(KSRuntimeClassRegistryTest, EveryRegisteredKeyIsDistinct) {
  std::set<KSTypeKey> keys;
  const std::vector<KSRuntimeClass*> classes = AllClasses();
  for (KSRuntimeClass* runtimeClass : classes) {
    keys.insert(runtimeClass->GetTypeKey());
    keys.insert(runtimeClass->GetValueKey());
    keys.insert(runtimeClass->GetSecondaryKey());
    keys.insert(runtimeClass->GetPointerKey());
  }
  EXPECT_EQ(keys.size(), 4 * classes.size());
  EXPECT_EQ(keys.count(0), 0u);
}

TEST(KSRuntimeClassRegistryTest, NameLookupIsExactOverTheWholeName) {
  struct Case {
    const char* query;
    const char* found; // null: nothing
  };
  const Case cases[] = {
      {"ks_int32", "ks_int32"},      {"int", nullptr},
      {"KS_INT32", nullptr},         {"ks_int3", nullptr},
      {"ks_int32x", nullptr},        {"void**", "void**"},
      {"void **", nullptr},          {"bool **", "bool **"},
      {"bool**", nullptr},           {"", nullptr},
      {"RtcShape", "RtcShape"},      {"rtcshape", nullptr},
      {"RtcShapf", nullptr},         {"<function>", "<function>"},
      {"XtcPatternLayout", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    KSRuntimeClass* narrow = KSRuntimeClass::FindByName(c.query);
    KSRuntimeClass* wide = KSRuntimeClass::FindByName(Wide(c.query).c_str());
    EXPECT_EQ(narrow, wide);
    if (c.found) {
      ASSERT_NE(narrow, nullptr);
      EXPECT_STREQ(narrow->GetName(), c.found);
    } else {
      EXPECT_EQ(narrow, nullptr);
    }
  }
  EXPECT_EQ(KSRuntimeClass::FindByName(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(KSRuntimeClass::FindByName(static_cast<const char16_t*>(nullptr), 4), nullptr);
  EXPECT_EQ(KSRuntimeClass::FindByNarrowName("ks_int16"), KSRF::KSGetPrimitiveRuntimeClass<int16_t>());
}

TEST(KSRuntimeClassRegistryTest, AnExplicitLengthComparesOnlyThatManyCharacters) {
  KSRuntimeClass* layout = ClassOf<rtc::PatternLayout>();
  EXPECT_EQ(KSRuntimeClass::FindByName("RtcPatternLayoutX", 16), layout);
  EXPECT_EQ(KSRuntimeClass::FindByName(u"RtcPatternLayoutX", 16), layout);
  EXPECT_EQ(KSRuntimeClass::FindByName("RtcPatternLayout", 15), nullptr);
  EXPECT_EQ(KSRuntimeClass::FindByName("ks_int32ks_int64", 8), KSRF::KSGetPrimitiveRuntimeClass<int32_t>());
}

TEST(KSRuntimeClassRegistryTest, TheFirstClassRegisteredUnderANameWins) {
  KSRuntimeClass* first = ClassOf<rtc::FirstTwin>();
  KSRuntimeClass* second = ClassOf<rtc::SecondTwin>();
  ASSERT_NE(first, second);
  EXPECT_EQ(KSRuntimeClass::FindByName("RtcTwin"), first);
  EXPECT_EQ(KSRuntimeClass::FindByName(u"RtcTwin"), first);
  for (KSTypeKey key :
       {second->GetTypeKey(), second->GetValueKey(), second->GetSecondaryKey(), second->GetPointerKey()})
    EXPECT_EQ(KSRuntimeClass::FindByTypeKey(key), second);
}

TEST(KSRuntimeClassRegistryTest, BuiltInTypesShareOneClassWhateverTheirSpelling) {
  KSRuntimeClass* int64 = KSRuntimeClass::FindByName("ks_int64");
  EXPECT_EQ(KSRF::KSGetPrimitiveRuntimeClass<int64_t>(), int64);
  EXPECT_EQ(KSRF::KSGetPrimitiveRuntimeClass<const long long>(), int64);
  EXPECT_EQ(KSRuntimeClass::FindByTypeKey(KSTypeKeys<long long>::Value()), int64);
  EXPECT_EQ(KSRuntimeClass::FindByTypeKey(KSTypeKeys<int64_t>::Value()), int64);
  EXPECT_EQ(KSRuntimeClass::FindByTypeKey(KSTypeKeys<uint64_t>::Type()), KSRuntimeClass::FindByName("ks_uint64"));
  EXPECT_EQ(KSRuntimeClass::FindByTypeKey(KSTypeKeys<unsigned long long>::Type()),
            KSRuntimeClass::FindByName("ks_uint64"));
  EXPECT_EQ(KSRuntimeClass::FindByTypeKey(KSTypeKeys<const int64_t* const*>::Type()),
            KSRuntimeClass::FindByName("ks_int64 **"));

  EXPECT_EQ(KSRuntimeClass::FindByTypeKey(KSTypeKeys<double>::Value())->GetName(), std::string("ks_float64"));
  EXPECT_EQ(KSTypeKeys<const int>::Value(), KSTypeKeys<int>::Value());
  EXPECT_EQ(KSTypeKeys<const char>::Pointer(), KSRuntimeClass::FindByName("ks_char")->GetPointerKey());
  EXPECT_EQ(KSTypeKeys<char16_t>::Pointer(), KSRuntimeClass::FindByName("ks_wchar")->GetPointerKey());
  EXPECT_NE(KSRF::KSGetPrimitiveRuntimeClass<char>(), KSRF::KSGetPrimitiveRuntimeClass<signed char>());
  // Engine wide text is char16_t; the 32-bit wchar_t has no class of its own.
  EXPECT_EQ(KSRuntimeClass::FindByTypeKey(KSTypeKeys<wchar_t>::Value()), nullptr);
  // A pointer type's own key is not the pointer key of its pointee.
  EXPECT_NE(KSTypeKeys<int*>::Type(), KSTypeKeys<int>::Pointer());

  static_assert(KSRF::KSIsPrimitiveRuntimeType<long long> && KSRF::KSIsPrimitiveRuntimeType<const bool**>);
  static_assert(!KSRF::KSIsPrimitiveRuntimeType<int*> && !KSRF::KSIsPrimitiveRuntimeType<int***>);
  static_assert(!KSRF::KSIsPrimitiveRuntimeType<wchar_t> && !KSRF::KSIsPrimitiveRuntimeType<rtc::Shape>);
}

TEST(KSRuntimeClassRegistryTest, KeysOfNoRegisteredClassFindNothing) {
  KSRuntimeClass* unregistered = ClassOf<rtc::NeverRegistered>();
  EXPECT_EQ(ClassOf<rtc::NeverRegistered>(), unregistered);
  EXPECT_EQ(unregistered->GetName(), nullptr);
  EXPECT_EQ(unregistered->GetWideName(), nullptr);
  EXPECT_FALSE(unregistered->IsPrimitive());
  for (KSTypeKey key : {unregistered->GetTypeKey(), unregistered->GetValueKey(), unregistered->GetSecondaryKey(),
                        unregistered->GetPointerKey()}) {
    EXPECT_EQ(KSRuntimeClass::FindByTypeKey(key), nullptr);
    EXPECT_EQ(KSRuntimeClass::GetNameByTypeKey(key), nullptr);
    EXPECT_EQ(KSRuntimeClass::GetWideNameByTypeKey(key), nullptr);
  }
  EXPECT_EQ(KSRuntimeClass::FindByTypeKey(0), nullptr);
  EXPECT_EQ(KSRuntimeClass::FindByTypeKey(-1), nullptr);
}

TEST(KSRuntimeClassRegistryTest, RegisteredClassesReportTheirTypes) {
  EXPECT_EQ(ClassOf<rtc::Circle>()->GetSize(), static_cast<int32_t>(sizeof(rtc::Circle)));
  EXPECT_EQ(std::u16string(ClassOf<rtc::Circle>()->GetWideName()), u"RtcCircle");
  EXPECT_FALSE(ClassOf<rtc::Circle>()->IsPrimitive());
  EXPECT_EQ(ClassOf<rtc::Circle>()->GetBaseClass(), ClassOf<rtc::Shape>());
  EXPECT_EQ(ClassOf<rtc::Shape>()->GetBaseClass(), nullptr);
}

TEST(KSRuntimeClassRegistryTest, MisuseStopsWithTheRegistryMessages) {
  EXPECT_EQ(PanicMessageOf([] { KSRuntimeClass::Register(nullptr); }),
            "Programming Error. Given runtime class is NULL.");
  EXPECT_EQ(PanicMessageOf([] { KSRuntimeClass::SetBaseClass(nullptr, ClassOf<rtc::Shape>()); }),
            "Programming Error. Given runtime class is NULL.");
  EXPECT_EQ(PanicMessageOf([] { KSRF::KSRuntimeClass::MethodIndex::Make(nullptr); }),
            "Programming Error. Given item is NULL.");
}

TEST(KSRuntimeClassBaseTest, IsATestsFollowTheBaseLinks) {
  KSRuntimeClass* shape = ClassOf<rtc::Shape>();
  KSRuntimeClass* circle = ClassOf<rtc::Circle>();
  KSRuntimeClass* unrelated = ClassOf<rtc::Unrelated>();
  EXPECT_TRUE(circle->IsDerivedFrom(circle));
  EXPECT_TRUE(circle->IsDerivedFrom(shape));
  EXPECT_FALSE(shape->IsDerivedFrom(circle));
  EXPECT_FALSE(circle->IsDerivedFrom(unrelated));
  EXPECT_FALSE(circle->IsDerivedFrom(nullptr));
}

TEST(KSRuntimeClassBaseTest, ALinkThatWouldCloseACycleStopsAndLeavesTheLinksAsTheyWere) {
  LocalClass a("A"), b("B"), c("C");
  const std::string cycle = "継承関係が循環しています";
  EXPECT_EQ(PanicMessageOf([&] { KSRuntimeClass::SetBaseClass(&a, &a); }), cycle);
  EXPECT_EQ(a.GetBaseClass(), nullptr);

  KSRuntimeClass::SetBaseClass(&b, &a);
  EXPECT_EQ(PanicMessageOf([&] { KSRuntimeClass::SetBaseClass(&a, &b); }), cycle);
  KSRuntimeClass::SetBaseClass(&c, &b);
  EXPECT_EQ(PanicMessageOf([&] { KSRuntimeClass::SetBaseClass(&a, &c); }), cycle);
  EXPECT_EQ(a.GetBaseClass(), nullptr);
  EXPECT_TRUE(c.IsDerivedFrom(&a));

  // Relinking replaces the old link; a null base makes a root.
  LocalClass d("D");
  KSRuntimeClass::SetBaseClass(&c, &d);
  EXPECT_FALSE(c.IsDerivedFrom(&a));
  KSRuntimeClass::SetBaseClass(&a, &c);
  EXPECT_TRUE(a.IsDerivedFrom(&d));
  KSRuntimeClass::SetBaseClass(&a, nullptr);
  EXPECT_EQ(a.GetBaseClass(), nullptr);
  EXPECT_FALSE(a.IsDerivedFrom(&c));
}

TEST(KSRuntimeClassInstanceTest, DynamicCastAcceptsTheClassAndItsDerivedClassesOnly) {
  rtc::Circle circle;
  rtc::Shape shape;
  rtc::Unrelated unrelated;
  using ShapeClass = KSRF::KSRuntimeClassImpl<rtc::Shape>;
  using CircleClass = KSRF::KSRuntimeClassImpl<rtc::Circle>;
  EXPECT_EQ(ShapeClass::DynamicCast({ClassOf<rtc::Circle>(), &circle}), &circle);
  EXPECT_EQ(ShapeClass::DynamicCast({ClassOf<rtc::Shape>(), &shape}), &shape);
  EXPECT_EQ(CircleClass::DynamicCast({ClassOf<rtc::Shape>(), &shape}), nullptr);
  EXPECT_EQ(ShapeClass::DynamicCast({ClassOf<rtc::Unrelated>(), &unrelated}), nullptr);
  EXPECT_EQ(ShapeClass::DynamicCast({nullptr, &shape}), nullptr);
  EXPECT_EQ(ShapeClass::DynamicCast({ClassOf<rtc::Shape>(), nullptr}), nullptr);
}

TEST(KSRuntimeClassInstanceTest, DestroyInstanceRunsTheVirtualDestructorAndFreesToTheGivenAllocator) {
  TestAllocator allocator;
  rtc::Circle* circle = KSNewObject<rtc::Circle>(&allocator);
  ASSERT_NE(circle, nullptr);
  rtc::destroyedShapes = rtc::destroyedCircles = 0;
  KSTypedArg object{ClassOf<rtc::Circle>(), circle};
  ClassOf<rtc::Shape>()->DestroyInstance(object, &allocator);
  EXPECT_EQ(rtc::destroyedCircles, 1);
  EXPECT_EQ(rtc::destroyedShapes, 1);
  EXPECT_EQ(allocator.liveBlocks, 0u);
  EXPECT_EQ(object.object, nullptr);
  EXPECT_EQ(object.runtimeClass, ClassOf<rtc::Circle>());

  ClassOf<rtc::Shape>()->DestroyInstance(object, &allocator);
  EXPECT_EQ(rtc::destroyedShapes, 1);
}

TEST(KSRuntimeClassInstanceTest, DestroyInstanceWithoutAllocatorFreesToTheOwningHeap) {
  KSKR::KSAllocator* systemHeap = KSGetSystemHeapAllocator();
  const size_t before = systemHeap->GetAllocatedBlockCount();
  rtc::Shape* shape = KSNewObject<rtc::Shape>(systemHeap);
  ASSERT_NE(shape, nullptr);
  KSTypedArg object{ClassOf<rtc::Shape>(), shape};
  ClassOf<rtc::Shape>()->DestroyInstance(object, nullptr);
  EXPECT_EQ(systemHeap->GetAllocatedBlockCount(), before);
  EXPECT_EQ(object.object, nullptr);
}

TEST(KSRuntimeClassInstanceTest, DestroyInstanceOfAnObjectOfAnotherClassDestroysNothingAndClearsThePointer) {
  TestAllocator allocator;
  rtc::Shape* shape = KSNewObject<rtc::Shape>(&allocator);
  rtc::destroyedShapes = rtc::destroyedCircles = 0;
  KSTypedArg object{ClassOf<rtc::Shape>(), shape};
  ClassOf<rtc::Circle>()->DestroyInstance(object, &allocator);
  EXPECT_EQ(object.object, nullptr);
  EXPECT_EQ(rtc::destroyedShapes, 0);
  EXPECT_EQ(allocator.liveBlocks, 1u);
  shape->~Shape();
  allocator.Free(shape);
}

TEST(KSRuntimeClassInstanceTest, PrimitiveClassesRefuseToDestroyInstances) {
  int32_t value = 5;
  KSTypedArg object{KSRF::KSGetPrimitiveRuntimeClass<int32_t>(), &value};
  EXPECT_EQ(PanicMessageOf([&] { object.runtimeClass->DestroyInstance(object, nullptr); }),
            "Must be a programming error. Primitive Objects cannot be created from Reflection.");
}

TEST(KSRuntimeClassMethodTest, MethodsAreKeptByNameLengthInRegistrationOrderAndFoundExactly) {
  LocalClass owner("Owner");
  const char* names[] = {"Apply", "Go", "Reset", "Calculate", "Up"};
  const char16_t* wideNames[] = {u"Apply", u"Go", u"Reset", u"Calculate", u"Up"};
  for (int i = 0; i < 5; ++i)
    owner.AddMethod(Invoker(i), names[i], wideNames[i]);
  std::vector<std::string> order;
  for (const auto& record : owner.GetMethodEntries()) {
    order.push_back(record.name);
    EXPECT_EQ(record.length, std::strlen(record.name));
    EXPECT_EQ(record.object->GetOwner(), &owner);
    EXPECT_EQ(record.object->GetName(), record.name);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Go", "Up", "Apply", "Reset", "Calculate"}));

  for (int i = 0; i < 5; ++i) {
    KSRF::KSMethodResolver* entry = KSRuntimeClass::FindMethod(&owner, names[i]);
    ASSERT_NE(entry, nullptr) << names[i];
    EXPECT_STREQ(entry->GetName(), names[i]);
    EXPECT_EQ(InvokersOf(entry), std::vector<MethodInvoker*>{Invoker(i)});
    EXPECT_EQ(KSRuntimeClass::FindMethod(&owner, Wide(names[i]).c_str()), entry);
  }
  for (const char* missing : {"", "Rese", "Resets", "reset", "G"})
    EXPECT_EQ(KSRuntimeClass::FindMethod(&owner, missing), nullptr) << missing;
  EXPECT_EQ(KSRuntimeClass::FindMethod(&owner, static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(KSRuntimeClass::FindMethod(nullptr, "Go"), nullptr);
}

TEST(KSRuntimeClassMethodTest, OverloadsShareOneEntryAndADerivedClassAddsToItsBasesEntry) {
  LocalClass base("Base"), derived("Derived");
  KSRuntimeClass::SetBaseClass(&derived, &base);
  base.AddMethod(Invoker(0), "Area", u"Area");
  base.AddMethod(Invoker(1), "Area", u"Area");
  derived.AddMethod(Invoker(2), "Area", u"Area");
  KSRF::KSMethodResolver* entry = KSRuntimeClass::FindMethod(&derived, "Area");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetOwner(), &base);
  EXPECT_EQ(InvokersOf(entry), (std::vector<MethodInvoker*>{Invoker(0), Invoker(1), Invoker(2)}));
  EXPECT_EQ(base.GetMethodEntries().size(), 1u);
  EXPECT_TRUE(derived.GetMethodEntries().empty());
}

TEST(KSRuntimeClassMethodTest, AMethodRegisteredOnTheDerivedClassBeforeTheLinkHidesTheBases) {
  LocalClass base("Base"), derived("Derived");
  derived.AddMethod(Invoker(0), "Draw", u"Draw");
  base.AddMethod(Invoker(1), "Draw", u"Draw");
  base.AddMethod(Invoker(2), "Hide", u"Hide");
  KSRuntimeClass::SetBaseClass(&derived, &base);
  KSRF::KSMethodResolver* derivedDraw = KSRuntimeClass::FindMethod(&derived, "Draw");
  KSRF::KSMethodResolver* baseDraw = KSRuntimeClass::FindMethod(&base, "Draw");
  ASSERT_NE(derivedDraw, nullptr);
  ASSERT_NE(baseDraw, nullptr);
  EXPECT_NE(derivedDraw, baseDraw);
  EXPECT_EQ(derivedDraw->GetOwner(), &derived);
  EXPECT_EQ(KSRuntimeClass::FindMethod(&derived, u"Hide"), KSRuntimeClass::FindMethod(&base, "Hide"));
}

TEST(KSRuntimeClassMethodTest, ConstructorsShareTheClassesOneConstructorEntry) {
  LocalClass owner("Owner");
  owner.AddConstructor(Constructor(0), "Owner", u"Owner");
  owner.AddConstructor(Constructor(1), "Owner", u"Owner");
  KSRF::KSMethodResolver* entry = owner.GetConstructorEntry();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetOwner(), &owner);
  EXPECT_STREQ(entry->GetName(), "Owner");
  ASSERT_EQ(entry->GetInvokerCount(), 2u);
  EXPECT_EQ(entry->GetInvoker<KSRF::KSRuntimeConstructionContext>(0), Constructor(0));
  EXPECT_EQ(entry->GetInvoker<KSRF::KSRuntimeConstructionContext>(1), Constructor(1));
  EXPECT_TRUE(owner.GetMethodEntries().empty());
  EXPECT_EQ(KSRuntimeClass::FindMethod(&owner, "Owner"), nullptr);
}

TEST(KSRuntimeClassMethodTest, MisuseStopsWithTheMethodMessages) {
  LocalClass owner("Owner");
  EXPECT_EQ(PanicMessageOf([&] { owner.AddMethod(Invoker(0), nullptr, nullptr); }),
            "Logical error: Given method name is NULL.");
  EXPECT_TRUE(owner.GetMethodEntries().empty());
  EXPECT_EQ(PanicMessageOf([&] { owner.AddMethod(nullptr, "Run", u"Run"); }),
            "Given MethodInvoker is NULL. Logical error.");
  EXPECT_EQ(PanicMessageOf([&] { owner.AddConstructor(nullptr, "Owner", u"Owner"); }),
            "Given MethodInvoker is NULL. Logical error.");
}

TEST(KSRuntimeClassMethodTest, DestroyingAClassGivesItsEntriesBackToTheSystemHeap) {
  KSKR::KSAllocator* systemHeap = KSGetSystemHeapAllocator();
  const size_t before = systemHeap->GetAllocatedBlockCount();
  {
    LocalClass owner("Owner");
    for (int i = 0; i < 6; ++i)
      owner.AddMethod(Invoker(i), i % 2 ? "Odd" : "Even", i % 2 ? u"Odd" : u"Even");
    owner.AddMethod(Invoker(6), "Third", u"Third");
    owner.AddConstructor(Constructor(7), "Owner", u"Owner");
    EXPECT_GT(systemHeap->GetAllocatedBlockCount(), before);
  }
  EXPECT_EQ(systemHeap->GetAllocatedBlockCount(), before);
}

TEST(KSRuntimeClassConcurrencyTest, LookupsFromManyThreadsSeeTheRegisteredClasses) {
  struct Expected {
    std::string name;
    std::u16string wide;
    KSTypeKey key;
    KSRuntimeClass* runtimeClass;
  };
  std::vector<Expected> expected;
  for (KSRuntimeClass* runtimeClass : AllClasses())
    if (KSRuntimeClass::FindByName(runtimeClass->GetName()) == runtimeClass)
      expected.push_back(
          {runtimeClass->GetName(), runtimeClass->GetWideName(), runtimeClass->GetValueKey(), runtimeClass});
  ASSERT_GT(expected.size(), 29u);

  std::atomic<int32_t> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int round = 0; round < 200; ++round)
        for (const Expected& e : expected) {
          if (KSRuntimeClass::FindByName(e.name.c_str()) != e.runtimeClass ||
              KSRuntimeClass::FindByName(e.wide.c_str()) != e.runtimeClass ||
              KSRuntimeClass::FindByTypeKey(e.key) != e.runtimeClass || !e.runtimeClass->IsDerivedFrom(e.runtimeClass))
            mismatches.fetch_add(1);
        }
    });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

} // namespace runtime_class_test
