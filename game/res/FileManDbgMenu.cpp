// This file implements the file manager's "FILE" debug page: the I/O error
// flag, the debug pause of the file loaders, a fill bar per load queue, the
// issue limits as tweakers and one page per queue with its first entries.
#include <cstdint>
#include <limits>

#include "engine/runtime/text/KSFormat.h"
#include "game/debugmenu/DbgMenuBuilders.h"
#include "game/debugmenu/DbgMenuCtrl.h"
#include "game/debugmenu/DbgMenuDraw.h"
#include "game/debugmenu/DbgMenuKyCbItem.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/debugmenu/value/DbgMenuBoolItems.h"
#include "game/debugmenu/value/DbgMenuValueItems.h"
#include "game/res/FileMan.h"

namespace NS_PYRN {

namespace {

using FileManItem = DbgMenuKyCbItem<FileMan, int32_t>;
using QueueItem = DbgMenuKyCbItem<FileLoadQueue, int32_t>;

constexpr int32_t kMixCells = 32;
constexpr int32_t kPauseStep = 100;
constexpr char16_t kFull = u'\u25A0';
constexpr char16_t kEmpty = u'\u25A1';

// Rows Normal then InGame, queues 0 to 4, as the limit tables are laid out.
constexpr const char16_t* kLimitLabels[2][kFileLoadQueueCount] = {
    {u"【%d】<Normal[Default]", u"【%d】<Normal[BackRead_MapHit]", u"【%d】<Normal[BackRead_MapDefault]",
     u"【%d】<Normal[BackRead_MapTpf]", u"【%d】<Normal[Prefetch]"},
    {u"【%d】<InGame[Default]", u"【%d】<InGame[BackRead_MapHit]", u"【%d】<InGame[BackRead_MapDefault]",
     u"【%d】<InGame[BackRead_MapTpf]", u"【%d】<InGame[Prefetch]"},
};

// Appends the narrow ASCII text, widened, to out at *at (bounded by n).
void AppendNarrow(char16_t* out, size_t n, size_t& at, const char* text) {
  for (; text && *text && at + 1 < n; ++text)
    out[at++] = static_cast<char16_t>(static_cast<unsigned char>(*text));
  out[at] = 0;
}

void AppendWide(char16_t* out, size_t n, size_t& at, const char16_t* text) {
  for (; text && *text && at + 1 < n; ++text)
    out[at++] = *text;
  out[at] = 0;
}

void BuildLimitPage(DbgMenuNode* page, const char16_t* label, int32_t (&table)[2][kFileLoadQueueCount]) {
  DbgMenuStaticLabelNode* node = AddDbgMenuStaticLabelNode(page, label);
  if (!node) return;
  for (int32_t mode = 0; mode < 2; ++mode)
    for (int32_t q = 0; q < kFileLoadQueueCount; ++q)
      node->AdoptChild(DbgMenuTweaker<int32_t>::Create(kLimitLabels[mode][q], &table[mode][q], 0,
                                                       std::numeric_limits<int32_t>::max(), 1, false, 1.0f));
}

} // namespace

void FileMan::StepDebugPause(uint32_t input, int32_t& pause) {
  const bool up = (input & kDbgMenuInputStepUp) != 0;
  const bool down = (input & kDbgMenuInputStepDown) != 0;
  DbgMenuStepValue(input, &pause, -1, kDebugPauseMax, kPauseStep, -1, false);
  if ((input & kDbgMenuInputReset) || up == down || pause <= 0) return;
  // At most the maximum, itself a whole step, so this cannot overflow.
  pause = (pause + kPauseStep - 1) / kPauseStep * kPauseStep;
}

void FileMan::BuildDebugPage(DbgMenuNode* parent) {
  if (!parent || debugNode_) return;
  DbgMenuStaticLabelNode* page = AddDbgMenuStaticLabelNode(parent, u"FILE");
  if (!page) return;
  debugNode_ = page;
  page->AddBoolValLabelOnOffUpper(u"([)【%s(])】<IO ERROR", &ioError_);
  page->AdoptChild(FileManItem::Create(this, &FileMan::OnPauseInput, &FileMan::PrintPauseLine, 0));
  if (DbgMenuStaticLabelNode* mix = AddDbgMenuStaticLabelNode(page, u"MIX"))
    for (int32_t q = 0; q < kFileLoadQueueCount; ++q)
      mix->AdoptChild(FileManItem::Create(this, nullptr, &FileMan::PrintMixLine, q));
  BuildLimitPage(page, u"LOADNUM", loadNum);
  BuildLimitPage(page, u"BATCHNUM", batchNum);
  for (FileLoadQueue* q : queues_)
    q->BuildDebugPage(page);
}

DbgMenuNode* FileMan::OnPauseInput(DbgMenuCtrl& ctrl, int32_t /*unused*/) {
  StepDebugPause(ctrl.GetInput(), debugPause);
  return nullptr;
}

void FileMan::PrintPauseLine(DbgMenuDraw& draw, int32_t /*unused*/) {
  draw.PrintF(u"【%d】<(Debugging allowance time) デバッグ手加減時間(→%d[us](%d[ms]))", debugPause, loaderPause_,
              loaderPause_ / 1000);
}

void FileMan::PrintMixLine(DbgMenuDraw& draw, int32_t queue) {
  FileLoadQueue* q = queues_[queue];
  const int32_t count = q->GetCount();
  char16_t line[128];
  size_t at = 0;
  AppendNarrow(line, 128, at, q->GetName());
  AppendNarrow(line, 128, at, " ");
  for (int32_t cell = 0; cell < kMixCells; ++cell)
    line[at++] = cell < count ? kFull : kEmpty;
  KSSNWPrintf(line + at, 128 - at, u"(%03d)", count);
  draw.PrintLine(line);
}

void FileLoadQueue::BuildDebugPage(DbgMenuNode* parent) {
  if (!parent || debugNode_) return;
  DbgMenuStaticSjisLabelNode* page = AddDbgMenuStaticSjisLabelNode(parent, name_);
  if (!page) return;
  debugNode_ = page;
  for (int32_t k = 0; k < kDebugLines; ++k)
    page->AdoptChild(QueueItem::Create(this, nullptr, &FileLoadQueue::PrintDebugLine, k));
}

void FileLoadQueue::PrintDebugLine(DbgMenuDraw& draw, int32_t k) {
  static constexpr const char16_t* kBars[] = {u"■□□□ :", u"■■□□ :", u"■■■□ :", u"■■■■ :", u"■■■■ :"};
  char16_t line[320];
  KSSNWPrintf(line, 320, u"%03d> ", k);
  size_t at = 0;
  while (line[at])
    ++at;
  // Main thread: the capsule stays alive while it is in the queue.
  FileCap* capsule = At(k);
  if (!capsule) {
    AppendWide(line, 320, at, u"□□□□ :");
  } else {
    const uint8_t state = capsule->GetState();
    AppendWide(line, 320, at, state <= FILECAP_DONE ? kBars[state] : u"□□□□ :");
    AppendWide(line, 320, at, capsule->GetName());
  }
  draw.PrintLine(line);
}

} // namespace NS_PYRN
