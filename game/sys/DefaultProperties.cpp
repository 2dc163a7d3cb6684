// This file implements the default settings table.
#include "game/sys/DefaultProperties.h"

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSPropertyTable.h"
#include "game/sys/ContentPaths.h"
#include "game/sys/RegionLanguage.h"

namespace NS_PYRN {

namespace {

constexpr PropertyRow kSwitchRows[] = {
    {u"Core.System.KSTrace.Enabled", u"false"},
    {u"Core.System.KSAssert.Enabled", u"false"},
    {u"Core.Logging.Enabled", u"false"},
};

// Ends with a row whose key is null.
constexpr PropertyRow kBaseAliasRows[] = {
    {u"Core.IO.Alias.game", u"system:/"},
    {u"Core.IO.Alias.debug", u"game:/"},
    {u"Core.IO.Alias.capture", u"../CAPTURE"},
    {u"Core.IO.Alias.dvdroot", u"game:/"},
    {u"Core.IO.Alias.dvdbnd0", u"game:/"},
    {u"Core.IO.Alias.dvdbnd1", u"game:/"},
    {u"Core.IO.Alias.dvdbnd2", u"game:/"},
    {u"Core.IO.Alias.dvdbnd3", u"game:/"},
    {u"Core.IO.Alias.interroot", u"../INTERROOT_x64"},
    {u"Core.IO.Alias.model", u"dvdroot:/testdata"},
    {u"Core.IO.Alias.animation", u"dvdroot:/testdata"},
    {u"Core.IO.Alias.texture", u"dvdroot:/testdata"},
    {u"Core.IO.Alias.material", u"dvdroot:/testdata"},
    {u"Core.IO.Alias.loadlist", u"dvdroot:/testdata"},
    {u"Core.IO.Alias.shader", u"dvdbnd1:/shader"},
    {u"Core.IO.Alias.font", u"dvdbnd1:/font"},
    {u"Core.IO.Alias.msg", u"dvdbnd3:/msg"},
    {u"Core.IO.Alias.msgpatch", u"dvdbnd3:/msg"},
    {u"Core.IO.Alias.chr", u"dvdbnd0:/chr"},
    {u"Core.IO.Alias.chrtpf", u"dvdbnd0:/chr"},
    {u"Core.IO.Alias.chrflver", u"dvdbnd0:/chr"},
    {u"Core.IO.Alias.chranibnd", u"dvdbnd0:/chr"},
    {u"Core.IO.Alias.chrhkx", u"dvdbnd0:/chr"},
    {u"Core.IO.Alias.chresd", u"dvdbnd0:/chr"},
    {u"Core.IO.Alias.chresdpatch", u"dvdbnd0:/chr"},
    {u"Core.IO.Alias.obj", u"dvdbnd1:/obj"},
    {u"Core.IO.Alias.objflver", u"dvdbnd1:/obj"},
    {u"Core.IO.Alias.objtpf", u"dvdbnd1:/obj"},
    {u"Core.IO.Alias.objhkx", u"dvdbnd1:/obj"},
    {u"Core.IO.Alias.objanibnd", u"dvdbnd1:/obj"},
    {u"Core.IO.Alias.item", u"dvdbnd0:/item"},
    {u"Core.IO.Alias.parts", u"dvdbnd1:/parts"},
    {u"Core.IO.Alias.map", u"dvdbnd0:/map"},
    {u"Core.IO.Alias.mappatch", u"dvdbnd0:/map"},
    {u"Core.IO.Alias.maptpf", u"dvdbnd0:/map"},
    {u"Core.IO.Alias.mapflver", u"dvdbnd0:/map"},
    {u"Core.IO.Alias.maphkx", u"dvdbnd0:/map"},
    {u"Core.IO.Alias.remo", u"dvdbnd0:/remo"},
    {u"Core.IO.Alias.breakobj", u"dvdbnd0:/map/breakobj"},
    {u"Core.IO.Alias.msb", u"dvdbnd0:/map/mapstudio"},
    {u"Core.IO.Alias.mtd", u"dvdbnd1:/mtd"},
    {u"Core.IO.Alias.param", u"dvdbnd3:/param"},
    {u"Core.IO.Alias.parampatch", u"dvdbnd3:/param"},
    {u"Core.IO.Alias.paramdef", u"dvdbnd3:/paramdef"},
    {u"Core.IO.Alias.facegen", u"dvdbnd1:/facegen"},
    {u"Core.IO.Alias.movjp", u"dvdroot:/movjp"},
    {u"Core.IO.Alias.movna", u"dvdroot:/movna"},
    {u"Core.IO.Alias.moveu", u"dvdroot:/moveu"},
    {u"Core.IO.Alias.movww", u"dvdroot:/movww"},
    {u"Core.IO.Alias.sound", u"dvdbnd1:/sound"},
    {u"Core.IO.Alias.sndmap", u"dvdbnd1:/sound"},
    {u"Core.IO.Alias.sndchr", u"dvdbnd1:/sound"},
    {u"Core.IO.Alias.sndremo", u"dvdbnd1:/sound"},
    {u"Core.IO.Alias.fmod", u"dvdbnd1:/sound"},
    {u"Core.IO.Alias.regulation", u"game:/param/regulation"},
    {u"Core.IO.Alias.other", u"dvdbnd1:/other"},
    {u"Core.IO.Alias.luascript", u"dvdbnd2:/script"},
    {u"Core.IO.Alias.luascriptpatch", u"dvdbnd2:/script"},
    {u"Core.IO.Alias.talkscript", u"dvdbnd2:/script/talk"},
    {u"Core.IO.Alias.talkscriptpatch", u"dvdbnd2:/script/talk"},
    {u"Core.IO.Alias.navimesh", u"dvdbnd0:/map"},
    {u"Core.IO.Alias.dbgscript", u"interroot:/script"},
    {u"Core.IO.Alias.dbgai", u"interroot:/script/ai"},
    {u"Core.IO.Alias.cap_param", u"capture:/param"},
    {u"Core.IO.Alias.cap_breakobj", u"capture:/breakobj"},
    {u"Core.IO.Alias.cap_scrshot", u"capture:/screenshot"},
    {u"Core.IO.Alias.cap_dbgrep", u"capture:/dbgreport"},
    {u"Core.IO.Alias.cap_mapstudio", u"capture:/mapstudio"},
    {u"Core.IO.Alias.cap_EnvLightMap", u"capture:/EnvLightMap"},
    {u"Core.IO.Alias.replay", u"capture:/Replay"},
    {u"Core.IO.Alias.config", u"dvdroot:/"},
    {u"Core.IO.Alias.bfx", u"interroot:/sfx/effects"},
    {u"Core.IO.Alias.bfxlua", u"interroot:/sfx/lua"},
    {u"Core.IO.Alias.bfxbnd", u"dvdbnd0:/sfx"},
    {u"Core.IO.Alias.bfxbndpatch", u"dvdbnd0:/sfx"},
    {u"Core.IO.Alias.bfxmodel", u"interroot:/sfx/model"},
    {u"Core.IO.Alias.bfxtex", u"interroot:/sfx/tex"},
    {u"Core.IO.Alias.bfxdebug", u"interroot:/sfx/debug"},
    {u"Core.IO.Alias.menutexture", u"dvdbnd1:/menu"},
    {u"Core.IO.Alias.menutexpatch", u"dvdbnd1:/menu"},
    {u"Core.IO.Alias.menuesd", u"dvdbnd1:/menu"},
    {u"Core.IO.Alias.event", u"dvdbnd2:/event"},
    {u"Core.IO.Alias.eventpatch", u"dvdbnd2:/event"},
    {u"Core.IO.Alias.cap_event", u"capture:/event"},
    {nullptr, nullptr},
};

// A nine-character console title code; nothing reads it.
constexpr const char16_t* kTitleId = u"MRVT00028";
// The save library's data key. It is a setting like any other so the save
// code reads it from the table, but it is never traced, logged or shown.
constexpr const char16_t* kSaveEncryptionKey = u"6A1F93C04DE85B27F0C2941D7B36E58A";

} // namespace

void VisitDefaultProperties(DefaultPropertyVisitor visit, void* context) {
  for (const PropertyRow& row : kSwitchRows)
    visit(row.key, row.value, context);
  for (const PropertyRow* row = kBaseAliasRows; row->key; ++row)
    visit(row->key, row->value, context);
  for (const DlcMountAlias& alias : kDlcMountAliases) {
    KSTX::KSWString key(u"Core.IO.Alias.", KSGetRuntimeHeapAllocator());
    key.append(alias.name);
    visit(key.c_str(), alias.root, context);
  }
  const PropertyRow settings[] = {
      {u"Core.IO.Cache.AutoMount", u"true"},
      {u"Core.IO.Cache.ClearOnMount", u"true"},
      {u"Xenon.IO.FileSystem.BufferSize", u"4194304"},
      {u"Xenon.IO.CacheDrive.ClusterSize", u"65536"},
      {u"Xenon.IO.CacheDrive.MemorySize", u"65536"},
      {u"Core.IO.PatchSystem.Enabled", u"false"},
      {u"Core.IO.Install.AutoMount", u"false"},
      {u"Core.System.Debugger.Enabled", u"false"},
      {u"PS3.SPURS.MaxUsableSpu", u"5"},
      {u"PS3.SPURS.ThreadGroupPriority", u"250"},
      {u"Core.Resource.FileLoaderTempHeapSize", u"4096"},
      {u"Core.Resource.PostProcessorTempHeapSize", u"4096"},
      {u"Core.Logging.BackgroundStrategy.TempHeapSize", u"4096"},
      {u"SaveLoad2.TempHeapSize", u"4096"},
      {u"Tidewell2.MainThread.TempHeapSize", u"16384"},
      {u"Tidewell2.EventThread.TempHeapSize", u"8192"},
      {u"Tidewell2.SurveillanceThread.TempHeapSize", u"32768"},
      {u"PS3.PARAM.FSO.Rewrite", u"false"},
      {u"PS3.Title.ID", kTitleId},
      {u"PS3.Title.Version", GetVersionText()},
      {u"PS3.Title.Name", u"MORVATH"},
      {u"SaveLoad2.Title.EncryptionKey", kSaveEncryptionKey},
      {u"Core.Resource.MaxFileLoadNum", u"128"},
      {u"Core.Resource.WorkBufferNum", u"4"},
      {u"Core.Resource.UseSystemCache", u"true"},
      {u"Core.Resource.SystemCacheSubDirNum", u"37"},
      {u"Core.Resource.CacheType", u"1"},
      {u"YEPO.HGSystem.MTRenderingEnabled", u"true"},
      {u"Ext.UserInput.CooperativeLevel.SetForeGround.Keyboard", u"true"},
  };
  static_assert(std::size(settings) == kDefaultSettingRowCount);
  for (const PropertyRow& row : settings)
    visit(row.key, row.value, context);
}

int32_t InitializeDefaultProperties(KSSY::KSPropertyTable* table, KSKR::KSAllocator*) {
  VisitDefaultProperties(
      [](const char16_t* key, const char16_t* value, void* context) {
        KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
        const KSTX::KSWString keyText(key, heap);
        const KSTX::KSWString valueText(value, heap);
        static_cast<KSSY::KSPropertyTable*>(context)->SetString(keyText, valueText);
      },
      table);
  return kDefaultPropertiesComplete;
}

} // namespace NS_PYRN
