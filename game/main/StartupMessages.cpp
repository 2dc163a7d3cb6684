// This file implements the start-up checks' texts by game language.
#include "game/main/StartupMessages.h"

#include "game/sys/RegionLanguage.h"

namespace NS_PYRN {

namespace {

constexpr StartupMessageSet kJapanese{
    u"このアプリケーションは既に起動しています",
    u"アプリケーションを起動するための最小要件\nDirectX 11 / Shader Model 5.0 GPU\nを満たしていません",
    u"アプリケーションを起動するための\n最小要件メモリが不足しています"};
constexpr StartupMessageSet kEnglish{
    u"This application was already launched",
    u"The system does not meet the minimum DirectX 11 / Shader Model 5.0 GPU requirement to run the application",
    u"The system does not meet the minimum memory requirement to run the application"};
constexpr StartupMessageSet kFrench{
    u"Cette application est déjà en cours",
    u"Cette application requiert DirectX 11 / Shader Model 5.0 GPU au minimum pour fonctionner sur ce système",
    u"Le minimum de mémoire requis pour lancer l'application n'est pas atteint par le système"};
constexpr StartupMessageSet kNaSpanish{
    u"Esta aplicación ya se está ejecutando",
    u"El sistema no cumple con los requisitos mínimos de DirectX 11 / GPU con Shader Model 5.0 necesarios para "
    u"ejecutar la aplicación",
    u"El sistema no cumple con los requisitos mínimos de memoria necesarios para ejecutar la aplicación"};
constexpr StartupMessageSet kPortuguese{
    u"Esse aplicativo já foi inicializado",
    u"O sistema não é compatível com o requisito mínimo de DirectX 11 / Shader Model 5.0 GPU e não pode executar o "
    u"aplicativo",
    u"O sistema não é compatível com o requisito mínimo de memória e não pode executar o aplicativo"};
constexpr StartupMessageSet kEuSpanish{
    u"Esta aplicación ya ha sido iniciada",
    u"El sistema no cumple los requisitos mínimos de DirectX 11 / Shader Model 5.0 para iniciar la aplicación",
    u"El sistema no cumple los requisitos de memoria mínimos para iniciar la aplicación"};
constexpr StartupMessageSet kGerman{
    u"Die Anwendung wurde bereits gestartet",
    u"Das System erfüllt nicht die Mindestanforderung für DirectX 11 / Shader Model 5.0 GPU zum Ausführen der "
    u"Anwendung",
    u"Das System erfüllt nicht die Mindestanforderungen an Arbeitsspeicher zum Ausführen der Anwendung"};
constexpr StartupMessageSet kItalian{
    u"L'applicazione è già stata avviata",
    u"Il sistema non presenta i requisiti minimi di DirectX 11 / Shader Model 5.0 per avviare l'applicazione",
    u"Il sistema non presenta i requisiti minimi di memoria per avviare l'applicazione"};
constexpr StartupMessageSet kPolish{
    u"Aplikacja została już uruchomiona",
    u"System nie spełnia minimalnych wymagań DirectX 11 / Shader Model 5.0 GPU, aby uruchomić aplikację",
    u"System nie spełnia minimalnych wymagań pamięci do uruchomienia aplikacji"};
constexpr StartupMessageSet kRussian{
    u"Это приложение уже запущено",
    u"Система не отвечает минимальным требованием для запуска: необходима версия DirectX 11 / Shader Model 5.0 GPU "
    u"или выше",
    u"Система не отвечает минимальным требованием для запуска: недостаточно памяти"};
constexpr StartupMessageSet kKorean{
    u"이 애플리케이션은 이미 기동 중입니다",
    u"시스템이 응용 프로그램을 실행하기 위한 최소 DirectX11 / Shader Model 5.0 GPU 요구 사항을 충족하지 않습니다",
    u"시스템이 응용 프로그램을 실행하기 위한 최소 메모리 요구 사항을 충족하지 않습니다"};
constexpr StartupMessageSet kTChinese{
    u"應用程式已啟動", u"未達執行應用程式的最低系統需求\n請使用DirectX 11／Shader Model 5.0以上的圖形處理器",
    u"未達執行應用程式的最低記憶體需求"};
constexpr StartupMessageSet kSChinese{
    u"应用程序已启动", u"未达执行应用程序的最低系统需求\n请使用DirectX 11／Shader Model 5.0以上的图形处理器",
    u"未达执行应用程序的最低内存需求"};

// By game language 0..16.
constexpr const StartupMessageSet* kByLanguage[] = {
    &kJapanese, &kEnglish, &kFrench,  &kNaSpanish, &kPortuguese, &kEnglish, &kFrench,   &kEuSpanish, &kGerman,
    &kItalian,  &kPolish,  &kRussian, &kEnglish,   &kEnglish,    &kKorean,  &kTChinese, &kSChinese};
static_assert(sizeof kByLanguage / sizeof kByLanguage[0] == kGameLangSChinese + 1);

} // namespace

const StartupMessageSet& GetStartupMessages(int32_t gameLanguage) {
  if (gameLanguage < 0 || gameLanguage > kGameLangSChinese) return kEnglish;
  return *kByLanguage[gameLanguage];
}

const char16_t* GetAlreadyRunningMessage() { return GetStartupMessages(GetGameLanguage()).alreadyRunning; }
const char16_t* GetNoDirect3D11Message() { return GetStartupMessages(GetGameLanguage()).noDirect3D11; }
const char16_t* GetLowMemoryMessage() { return GetStartupMessages(GetGameLanguage()).lowMemory; }

} // namespace NS_PYRN
