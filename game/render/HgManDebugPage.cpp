// This file implements the graphics manager's "HG MAN" debug page: frame
// rate and pacing, draw statistics, screen shots, frame skipping, the flip
// gamma, the colour bar and the tone-map and font tweaks.
#include <cstdint>
#include <initializer_list>

#include "game/debugmenu/DbgMenuBuilders.h"
#include "game/debugmenu/DbgMenuCtrl.h"
#include "game/debugmenu/DbgMenuDraw.h"
#include "game/debugmenu/DbgMenuKyCbItem.h"
#include "game/render/HgManImp.h"
#include "game/sys/SystemDbgMenuNode.h"

namespace NS_PYRN {

// The page's items call back into the manager through this friend.
class HgManDebugPage {
public:
  using Item = DbgMenuKyCbItem<HgManDebugPage, int32_t>;

  explicit HgManDebugPage(HgManImp& man) : man_(man) {}
  DbgMenuNode* OnInput(DbgMenuCtrl& ctrl, int32_t code);
  void OnPrint(DbgMenuDraw& draw, int32_t code);
  void AddItems(DbgMenuNode* node, std::initializer_list<int32_t> codes);

private:
  HgManImp& man_;
};

namespace {

enum Code : int32_t {
  kFlipMode = 1,
  kFps,
  kVSync,
  kInfoFps = 10,
  kInfoStage0 = 11, // one per listed stage
  kInfoTotal = 30,
  kTakeShot = 40,
  kShotSwitch,
  kCaptureSelect,
  kGammaCorrect,
  kNtscGamma,
  kPcGamma,
  kHqCapture,
  kHqOffset,
  kSkipFlipMode = 50,
  kSkipChain,
  kSkipHistory,
  kGamma0 = 60, // six gamma values
  kGammaTest = 70,
  kColorBar,
  kToneMapType = 80,
  kToneMapScale,
  kToneMapDisable,
  kToneMapFrequency,
  kWhiteLevel,
  kU2First, // six curve values
  kModelShift = kU2First + 6,
  kAlignmentShader = 100,
  kSharpenPower,
  kSharpenOffset,
};

struct Stage {
  int32_t index;
  const char16_t* label;
};
constexpr Stage kStages[] = {{0, u"<DepthNormal"},
                             {4, u"<DepthTexEdge"},
                             {8, u"<Normal"},
                             {12, u"<BoundingRegion"},
                             {16, u"<TexEdge"},
                             {18, u"<WaterHeight"},
                             {19, u"<WaterMask"},
                             {20, u"<Water"},
                             {24, u"<Trans"},
                             {30, u"<ShadowDepthNormal"},
                             {31, u"<ShadowDepthTexEdge"}};
constexpr int32_t kStageCount = static_cast<int32_t>(sizeof kStages / sizeof kStages[0]);

constexpr const char16_t* kGammaLabels[6] = {u"FlipSrcGammaR:[%0.3f]", u"FlipSrcGammaG:[%0.3f]",
                                             u"FlipSrcGammaB:[%0.3f]", u"FlipDstGammaR:[%0.3f]",
                                             u"FlipDstGammaG:[%0.3f]", u"FlipDstGammaB:[%0.3f]"};
constexpr const char16_t* kGammaTestNames[5] = {u"DISABLE", u"ENABLE(RGB)", u"ENABLE(R)", u"ENABLE(G)", u"ENABLE(B)"};
constexpr const char16_t* kU2Labels[6] = {u"U2ShoulderStrength[%f]", u"U2LinearStrength[%f]", u"U2LinearAngle[%f]",
                                          u"U2ToeStrength[%f]",      u"U2ToeNumerator[%f]",   u"U2ToeDenominator[%f]"};
constexpr const char16_t* kToneMapTypes[2] = {u"DEFAULT", u"UNCHARTED2"};

// Tone-map and font tweaks that the scene renderer and the font code read
// once they exist; the page keeps them meanwhile.
struct Tweaks {
  uint8_t shotSwitch = 0;
  int32_t captureSelect = 0;
  float toneMapScale = 1.0f;
  float whiteLevel = 11.2f;
  float u2[6] = {0.15f, 0.5f, 0.1f, 0.2f, 0.02f, 0.3f};
  uint8_t colorBar = 0;
  uint8_t alignmentShader = 0;
  float sharpenPower = 0.0f;
  float sharpenOffset = 0.0f;
};
Tweaks g_tweaks;

const char16_t* EnableText(bool on) { return on ? u"ENABLE" : u"DISABLE"; }
const char16_t* OnOffText(bool on) { return on ? u"ON" : u"OFF"; }

} // namespace

void HgManDebugPage::AddItems(DbgMenuNode* node, std::initializer_list<int32_t> codes) {
  if (!node) return;
  for (int32_t code : codes) {
    Item* item = Item::Create(this, &HgManDebugPage::OnInput, &HgManDebugPage::OnPrint, code);
    if (item && !AddDbgMenuChild(item, node, true)) delete item;
  }
}

DbgMenuNode* HgManDebugPage::OnInput(DbgMenuCtrl& ctrl, int32_t code) {
  HgManImp& m = man_;
  switch (code) {
  case kFlipMode:
  case kSkipFlipMode: {
    int32_t mode = m.frameRateMode_;
    ctrl.DbgMenuStepValue<int32_t>(&mode, 0, kFrameRateModeCount - 1, 1, 4, true);
    m.SetFrameRateMode(mode);
    break;
  }
  case kVSync:
    ctrl.DbgMenuStepValue<uint8_t>(&m.vsync_, 0, 1, 1, 1, true);
    break;
  case kTakeShot:
    if (ctrl.GetInput() & kDbgMenuInputDecide) m.UpdateCaptureMode();
    break;
  case kShotSwitch: {
    const uint8_t before = g_tweaks.shotSwitch;
    ctrl.DbgMenuStepValue<uint8_t>(&g_tweaks.shotSwitch, 0, 1, 1, 0, true);
    if (!before && g_tweaks.shotSwitch) m.UpdateCaptureMode();
    break;
  }
  case kCaptureSelect:
    ctrl.DbgMenuStepValue<int32_t>(&g_tweaks.captureSelect, 0, 2, 1, 0, true);
    break;
  case kGammaCorrect:
    ctrl.DbgMenuStepValue<uint8_t>(&m.gammaCorrect_, 0, 1, 1, 0, true);
    break;
  case kNtscGamma:
    ctrl.DbgMenuStepValue<float>(&m.ntscGamma_, 0.1f, 5.0f, 0.1f, 2.2f, false);
    break;
  case kPcGamma:
    ctrl.DbgMenuStepValue<float>(&m.pcGamma_, 0.1f, 5.0f, 0.1f, 1.8f, false);
    break;
  case kHqCapture:
    ctrl.DbgMenuStepValue<uint8_t>(&m.hqCapture_, 0, 1, 1, 0, true);
    break;
  case kHqOffset:
    ctrl.DbgMenuStepValue<float>(&m.hqCaptureOffset_, 0.0f, 1.0f, 0.001f, 0.25f, false);
    break;
  case kSkipChain:
    ctrl.DbgMenuStepValue<int8_t>(&m.chainLength_, 0, 5, 1, 0, false);
    break;
  case kGammaTest:
    ctrl.DbgMenuStepValue<uint8_t>(&m.gammaTest_, 0, 4, 1, 0, true);
    break;
  case kColorBar:
    ctrl.DbgMenuStepValue<uint8_t>(&g_tweaks.colorBar, 0, 1, 1, 0, true);
    break;
  case kToneMapType:
    ctrl.DbgMenuStepValue<int32_t>(&m.toneMapMode_, 0, 1, 1, 0, true);
    break;
  case kToneMapScale:
    ctrl.DbgMenuStepValue<float>(&g_tweaks.toneMapScale, 0.1f, 20.0f, 0.001f, 1.0f, false);
    break;
  case kToneMapDisable:
    ctrl.DbgMenuStepValue<uint8_t>(&m.toneMapDisable_, 0, 1, 1, 0, true);
    break;
  case kToneMapFrequency:
    ctrl.DbgMenuStepValue<uint8_t>(&m.toneMapExposureFrequency_, 0, 60, 1, 0, false);
    break;
  case kWhiteLevel:
    ctrl.DbgMenuStepValue<float>(&g_tweaks.whiteLevel, 0.001f, 30.0f, 0.001f, 11.2f, false);
    break;
  case kModelShift: {
    uint8_t shift = m.IsModelMatrixShiftOnCamPos() ? 1 : 0;
    ctrl.DbgMenuStepValue<uint8_t>(&shift, 0, 1, 1, 1, true);
    m.SetModelMatrixShiftOnCamPos(shift != 0);
    break;
  }
  case kAlignmentShader:
    ctrl.DbgMenuStepValue<uint8_t>(&g_tweaks.alignmentShader, 0, 1, 1, 0, true);
    break;
  case kSharpenPower:
    ctrl.DbgMenuStepValue<float>(&g_tweaks.sharpenPower, 0.0f, 1.0f, 0.01f, 0.0f, false);
    break;
  case kSharpenOffset:
    ctrl.DbgMenuStepValue<float>(&g_tweaks.sharpenOffset, 0.0f, 2.0f, 0.01f, 0.0f, false);
    break;
  default:
    if (code >= kGamma0 && code < kGamma0 + 6) {
      float* value = code < kGamma0 + 3 ? &m.sourceGamma_[code - kGamma0] : &m.destinationGamma_[code - kGamma0 - 3];
      ctrl.DbgMenuStepValue<float>(value, 0.1f, 5.0f, 0.001f, 2.2f, false);
    } else if (code >= kU2First && code < kU2First + 6) {
      ctrl.DbgMenuStepValue<float>(&g_tweaks.u2[code - kU2First], 0.0f, 10.0f, 0.001f, g_tweaks.u2[code - kU2First],
                                   false);
    }
    break;
  }
  return nullptr;
}

void HgManDebugPage::OnPrint(DbgMenuDraw& draw, int32_t code) {
  HgManImp& m = man_;
  switch (code) {
  case kFlipMode:
  case kSkipFlipMode:
    draw.PrintF(u"FlipMode%s", GetFrameRateModeInfo(m.frameRateMode_).name);
    return;
  case kFps:
  case kInfoFps:
    draw.PrintF(u"FPS:%0.1f (%0.1f)", static_cast<double>(m.GetFps2()), static_cast<double>(m.GetFps()));
    return;
  case kVSync:
    draw.PrintF(u"VSync: %s", EnableText(m.vsync_ != 0));
    return;
  case kInfoTotal:
    // The draw counters come from the performance markers, which are off.
    draw.PrintF(u"--: VTXC:%02d STR:%02d.%01d IDX:%07d TRI:%06d PRIM:%04d MODEL:%03d", 0, 0, 0, 0, 0, 0, 0);
    return;
  case kTakeShot:
    draw.PrintLine(u"TakeScreenShot>");
    return;
  case kShotSwitch:
    draw.PrintF(u"ScreenShot:[%s]", OnOffText(g_tweaks.shotSwitch != 0));
    return;
  case kCaptureSelect:
    draw.PrintF(u"Capture:[%d]", g_tweaks.captureSelect);
    return;
  case kGammaCorrect:
    draw.PrintF(u"GammaCorrect:[%s]", OnOffText(m.gammaCorrect_ != 0));
    return;
  case kNtscGamma:
    draw.PrintF(u"NtscGamma:%0.1f", static_cast<double>(m.ntscGamma_));
    return;
  case kPcGamma:
    draw.PrintF(u"PcGamma:%0.1f", static_cast<double>(m.pcGamma_));
    return;
  case kHqCapture:
    draw.PrintF(u"HQ Capture Mode[%s]", OnOffText(m.hqCapture_ != 0));
    return;
  case kHqOffset:
    draw.PrintF(u"HQ Capture Offset[%0.3f]", static_cast<double>(m.hqCaptureOffset_));
    return;
  case kSkipChain:
    draw.PrintF(u"FrameSkipChainNum:[%d]", static_cast<int32_t>(m.chainLength_));
    return;
  case kSkipHistory: {
    // Oldest first: bit 31 down to bit 0.
    char16_t line[48] = u"SkipFrame>";
    int32_t at = 10;
    for (int32_t bit = 31; bit >= 0; --bit)
      line[at++] = (m.skipHistory_ >> bit) & 1 ? u'\u25A0' : u'\u25A1';
    line[at] = 0;
    draw.PrintLine(line);
    return;
  }
  case kGammaTest:
    draw.PrintF(u"GammaTest:%s", kGammaTestNames[m.gammaTest_ < 5 ? m.gammaTest_ : 0]);
    return;
  case kColorBar:
    draw.PrintF(u"ColorBar:%s", g_tweaks.colorBar ? u"[ENABLE]" : u"[DISABLE]");
    return;
  case kToneMapType:
    draw.PrintF(u"ToneMapType:%s", kToneMapTypes[m.toneMapMode_ == 1 ? 1 : 0]);
    return;
  case kToneMapScale:
    draw.PrintF(u"ToneMapLuminaceScale[%f]", static_cast<double>(g_tweaks.toneMapScale));
    return;
  case kToneMapDisable:
    draw.PrintF(u"ToneMap Disable:[%s]", OnOffText(m.toneMapDisable_ != 0));
    return;
  case kToneMapFrequency:
    draw.PrintF(u"ToneMapExposureScaleLogFreq:[%d]", static_cast<int32_t>(m.toneMapExposureFrequency_));
    return;
  case kWhiteLevel:
    draw.PrintF(u"WhiteLevel[%f]", static_cast<double>(g_tweaks.whiteLevel));
    return;
  case kModelShift:
    draw.PrintF(u"Model Matrix Shift On CamPos:[%s]", OnOffText(m.IsModelMatrixShiftOnCamPos()));
    return;
  case kAlignmentShader:
    draw.PrintF(u"Alignment Shader[%s]", OnOffText(g_tweaks.alignmentShader != 0));
    return;
  case kSharpenPower:
    draw.PrintF(u"Font Sharpen Power[%f]", static_cast<double>(g_tweaks.sharpenPower));
    return;
  case kSharpenOffset:
    draw.PrintF(u"Font Sharpen Offset[%f]", static_cast<double>(g_tweaks.sharpenOffset));
    return;
  default:
    break;
  }
  if (code >= kInfoStage0 && code < kInfoStage0 + kStageCount) {
    const Stage& stage = kStages[code - kInfoStage0];
    draw.PrintF(u"%02d: VTXC:%02d STR:%02d.%01d IDX:%07d TRI:%06d PRIM:%04d MODEL:%03d%s", stage.index, 0, 0, 0, 0, 0,
                0, 0, stage.label);
  } else if (code >= kGamma0 && code < kGamma0 + 6) {
    const float value = code < kGamma0 + 3 ? m.sourceGamma_[code - kGamma0] : m.destinationGamma_[code - kGamma0 - 3];
    draw.PrintF(kGammaLabels[code - kGamma0], static_cast<double>(value));
  } else if (code >= kU2First && code < kU2First + 6) {
    draw.PrintF(kU2Labels[code - kU2First], static_cast<double>(g_tweaks.u2[code - kU2First]));
  }
}

namespace {
HgManDebugPage* g_page = nullptr;
} // namespace

void HgManImp::BuildDebugPage(DbgMenuNode* parent) {
  if (debugPage_) return;
  if (!parent) parent = GetSystemDbgMenuNode();
  DbgMenuStaticLabelNode* page = AddDbgMenuStaticLabelNode(parent, u"HG MAN");
  if (!page) return;
  debugPage_ = page;
  delete g_page;
  g_page = new HgManDebugPage(*this);
  HgManDebugPage& items = *g_page;
  items.AddItems(AddDbgMenuStaticLabelNode(page, u"FPS"), {kFlipMode, kFps, kVSync});
  DbgMenuStaticLabelNode* info = AddDbgMenuStaticLabelNode(page, u"INFO");
  items.AddItems(info, {kInfoFps});
  for (int32_t i = 0; i < kStageCount; ++i)
    items.AddItems(info, {kInfoStage0 + i});
  items.AddItems(info, {kInfoTotal});
  items.AddItems(AddDbgMenuStaticLabelNode(page, u"SCREEN SHOT"),
                 {kTakeShot, kShotSwitch, kCaptureSelect, kGammaCorrect, kNtscGamma, kPcGamma, kHqCapture, kHqOffset});
  items.AddItems(AddDbgMenuStaticLabelNode(page, u"FRAME SKIP"), {kSkipFlipMode, kSkipChain, kSkipHistory});
  items.AddItems(AddDbgMenuStaticLabelNode(page, u"FLIP GAMMA"),
                 {kGamma0, kGamma0 + 1, kGamma0 + 2, kGamma0 + 3, kGamma0 + 4, kGamma0 + 5});
  items.AddItems(AddDbgMenuStaticLabelNode(page, u"COLOR BAR"), {kGammaTest, kColorBar});
  items.AddItems(AddDbgMenuStaticLabelNode(page, u"OTHER"),
                 {kToneMapType, kToneMapScale, kToneMapDisable, kToneMapFrequency, kWhiteLevel, kU2First, kU2First + 1,
                  kU2First + 2, kU2First + 3, kU2First + 4, kU2First + 5, kModelShift});
  items.AddItems(AddDbgMenuStaticLabelNode(page, u"FONT"), {kAlignmentShader, kSharpenPower, kSharpenOffset});
}

void HgManImp::ReleaseDebugPage() {
  if (!debugPage_) return;
  debugPage_->DetachFromParent();
  debugPage_ = nullptr;
  delete g_page;
  g_page = nullptr;
}

} // namespace NS_PYRN
