// The input method as its host sees it: the library loaded by name, its COM exports and
// result codes, the module's lock count, its class registration, and a host that selects
// and shows it on the sample device tree.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "platform/com.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/sip.h"
#include "platform/window.h"
#include "typhra_support.h"

using typhra_test::Device;
using typhra_test::HostCallback;
using typhra_test::HostWindow;

namespace {

// {5E2A9C41-7D3B-4F08-B6E1-93C0A47D2F15}
constexpr CLSID kTyphraClsid = {0x5E2A9C41, 0x7D3B, 0x4F08, {0xB6, 0xE1, 0x93, 0xC0, 0xA4, 0x7D, 0x2F, 0x15}};
constexpr CLSID kOtherClsid = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
// The registry spelling of kTyphraClsid; the two have to change together, or the registration test
// looks under the wrong key.
const char16_t kClassKey[] = u"CLSID\\{5E2A9C41-7D3B-4F08-B6E1-93C0A47D2F15}";

// Asks the kernel's list of this process's mappings, since FreeLibrary can succeed while something
// still refers to the library and keeps it mapped.
bool LibraryMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("/libtyphra.so") != std::string::npos) return true;
  }
  return false;
}

// Members are built in the order device, host window, library handles. A test then calls Load
// before it uses the entry points, which are null until then. Factory and Create hand the test a
// reference that it must release.
class ComTest : public ::testing::Test {
 protected:
  explicit ComTest(bool sample = true) : device_(sample) { PlatformSetScreenSize(240, 320); }
  ~ComTest() override {
    // The keyboard is a child of the host window and its window code is the library's, so the host
    // window goes while the library is still mapped. A test that has unloaded the library itself
    // sets module_ to null, which skips the second free.
    host_.reset();
    if (module_ != nullptr) {
      FreeLibrary(module_);
      // Each test starts with a fresh library, without a keyboard manager.
      EXPECT_FALSE(LibraryMapped()) << "libtyphra.so stays loaded after FreeLibrary";
    }
  }

  // Loads the library; severity 1 writes the input method's information lines too.
  void Load(DWORD severity = 3) {
    // The settings have to be in place before the load, because DllMain already logs when the
    // library attaches.
    typhra_test::ConfigureLogging(severity);
    module_ = LoadLibraryW(u"\\windows\\typhra.dll");
    ASSERT_NE(module_, nullptr);
    getClassObject_ = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddressW(module_, u"DllGetClassObject"));
    canUnloadNow_ = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddressW(module_, u"DllCanUnloadNow"));
    registerServer_ = reinterpret_cast<LPFNREGISTERSERVER>(GetProcAddressW(module_, u"DllRegisterServer"));
    unregisterServer_ = reinterpret_cast<LPFNREGISTERSERVER>(GetProcAddressW(module_, u"DllUnregisterServer"));
    ASSERT_TRUE(getClassObject_ && canUnloadNow_ && registerServer_ && unregisterServer_);
  }

  IClassFactory* Factory(REFCLSID clsid = kTyphraClsid) {
    void* object = nullptr;
    EXPECT_EQ(getClassObject_(clsid, IID_IClassFactory, &object), S_OK);
    return static_cast<IClassFactory*>(object);
  }
  IInputMethod2* Create() {
    IClassFactory* factory = Factory();
    void* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IInputMethod2, &object), S_OK);
    // The new object does not need its factory, so the factory goes at once and the returned input
    // method is the one reference this helper leaves behind.
    factory->Release();
    return static_cast<IInputMethod2*>(object);
  }
  HWND KeyboardOf(HWND host) {
    // Looks at direct children in sibling order. Null means that no child has the keyboard's
    // class, which the tests use to show that a window was not taken.
    for (HWND child = GetWindow(host, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      WCHAR name[64];
      GetClassNameW(child, name, 64);
      if (std::u16string(name) == u"QorSipWindowClass") return child;
    }
    return nullptr;
  }

  Device device_;
  std::unique_ptr<HostWindow> host_ = std::make_unique<HostWindow>();
  HMODULE module_ = nullptr;
  LPFNGETCLASSOBJECT getClassObject_ = nullptr;
  LPFNCANUNLOADNOW canUnloadNow_ = nullptr;
  LPFNREGISTERSERVER registerServer_ = nullptr;
  LPFNREGISTERSERVER unregisterServer_ = nullptr;
};

TEST_F(ComTest, ResultCodesAndTheModuleLockCount) {
  Load();
  EXPECT_EQ(canUnloadNow_(), S_OK);

  // Only the factory's own interfaces are handed out, and a refused one leaves no object.
  void* object = reinterpret_cast<void*>(1);
  // The pointer starts as a non-null dummy, so the null afterwards proves that the refusal wrote
  // to it.
  EXPECT_EQ(getClassObject_(kTyphraClsid, IID_IInputMethod, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(canUnloadNow_(), S_OK);

  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  // The count goes to 2 here and back to 1 with the Release; the refused query after it adds
  // nothing, which is why the later Release returns 0.
  EXPECT_EQ(factory->QueryInterface(IID_IUnknown, &object), S_OK);
  EXPECT_EQ(factory->Release(), 1u);
  EXPECT_EQ(factory->QueryInterface(IID_IInputMethod2, &object), E_NOINTERFACE);

  object = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IInputMethod2, &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  // An interface the input method does not have: nothing is left alive.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);

  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(canUnloadNow_(), S_FALSE);  // the server lock holds it
  // The lock belongs to the module and not to the factory that took it, so a second factory can
  // undo it.
  IClassFactory* again = Factory();
  EXPECT_EQ(again->LockServer(FALSE), S_OK);
  again->Release();
  EXPECT_EQ(canUnloadNow_(), S_OK);

  // A factory for another class is handed out, but makes nothing.
  IClassFactory* foreign = Factory(kOtherClsid);
  ASSERT_NE(foreign, nullptr);
  // An unknown class is turned down at this point and not by DllGetClassObject, which does not
  // compare the class id.
  EXPECT_EQ(foreign->CreateInstance(nullptr, IID_IInputMethod, &object), E_FAIL);
  foreign->Release();

  IInputMethod2* im = Create();
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  // Each interface is answered with the same pointer and one more reference, which the loop gives
  // back through im, so the count is 1 again before the AddRef below.
  for (const IID* iid : {&IID_IUnknown, &IID_IInputMethod, &IID_IInputMethod2}) {
    EXPECT_EQ(im->QueryInterface(*iid, &object), S_OK);
    EXPECT_EQ(object, static_cast<void*>(im));
    im->Release();
  }
  EXPECT_EQ(im->QueryInterface(IID_IClassFactory, &object), E_NOINTERFACE);
  EXPECT_EQ(im->AddRef(), 2u);
  EXPECT_EQ(im->Release(), 1u);
  EXPECT_EQ(im->Release(), 0u);
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_F(ComTest, RegisterServerWritesTheFourValuesAndUnregisterKeepsThem) {
  Load();
  // A null value name reads the key's default value. The fallback text differs from each expected
  // value, so a missing key shows up as a failed comparison.
  auto value = [](const std::u16string& key) {
    WCHAR text[MAX_PATH] = {0};
    return SUCCEEDED(RegistryGetString(HKEY_CLASSES_ROOT, key.c_str(), nullptr, text, MAX_PATH)) ? std::u16string(text)
                                                                                                   : u"(missing)";
  };
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(registerServer_(), S_OK);
    EXPECT_EQ(value(kClassKey), u"Typhra");
    EXPECT_EQ(value(std::u16string(kClassKey) + u"\\InprocServer32"), u"\\windows\\typhra.dll");
    EXPECT_EQ(value(std::u16string(kClassKey) + u"\\IsSIPInputMethod"), u"1");
    EXPECT_EQ(value(std::u16string(kClassKey) + u"\\DefaultIcon"), u"\\windows\\typhra.dll,0");
  }
  DWORD type = 0, size = 0;
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, kClassKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  // Without a data buffer the call reports just the type and the size in bytes: 7 characters of 2
  // bytes make 14.
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 7u * sizeof(WCHAR));  // "Typhra" and its terminator
  RegCloseKey(key);
  EXPECT_EQ(unregisterServer_(), S_OK);
  EXPECT_EQ(value(kClassKey), u"Typhra");
}

TEST_F(ComTest, OperationsAnswerSOkBeforeAnySelect) {
  Load();
  IInputMethod2* im = Create();
  ASSERT_NE(im, nullptr);
  IMINFO info{};
  SIPINFO sip{};
  HostCallback callback;
  BYTE data[4] = {};
  EXPECT_EQ(im->Deselect(), S_OK);
  EXPECT_EQ(im->Showing(), S_OK);
  EXPECT_EQ(im->Hiding(), S_OK);
  EXPECT_EQ(im->GetInfo(&info), S_OK);
  EXPECT_EQ(im->ReceiveSipInfo(&sip), S_OK);
  EXPECT_EQ(im->RegisterCallback(&callback), S_OK);
  EXPECT_EQ(im->RegisterCallback2(&callback), S_OK);
  EXPECT_EQ(im->GetImData(sizeof data, data), S_OK);
  EXPECT_EQ(im->SetImData(sizeof data, data), S_OK);
  EXPECT_EQ(im->SetIMMActiveContext(host_->get(), TRUE, 0, 0, nullptr), S_OK);
  EXPECT_EQ(im->UserOptionsDlg(host_->get()), S_OK);  // the settings program need not start
  EXPECT_TRUE(callback.infos.empty());
  im->Release();
}

TEST_F(ComTest, TwoSelectsMakeOneKeyboardManager) {
  Load();
  IInputMethod2* im = Create();
  HostWindow second(0, 0, 240, 100);
  EXPECT_EQ(im->Select(host_->get()), S_OK);
  // Keeping the first handle lets the later checks tell an untouched keyboard from one that was
  // destroyed and made again.
  HWND keyboard = KeyboardOf(host_->get());
  ASSERT_NE(keyboard, nullptr);
  EXPECT_EQ(im->Select(second.get()), S_OK);  // the later window is not used
  EXPECT_EQ(KeyboardOf(second.get()), nullptr);
  EXPECT_EQ(KeyboardOf(host_->get()), keyboard);
  // A second input method object shares the one manager.
  IInputMethod2* other = Create();
  EXPECT_EQ(other->Select(second.get()), S_OK);
  EXPECT_EQ(KeyboardOf(second.get()), nullptr);
  other->Release();
  im->Release();
  // The manager and its windows do not hold the library.
  EXPECT_EQ(canUnloadNow_(), S_OK);
  // Releasing both objects does not destroy the keyboard; it goes with its host window or with the
  // library.
  EXPECT_TRUE(IsWindow(keyboard));
}

TEST_F(ComTest, AHostSelectsAndShowsTheInputMethodOnTheSampleDevice) {
  // The capture has to start before Load and stop after FreeLibrary, so that both DllMain lines
  // fall inside it.
  testing_support::StderrCapture capture;
  Load(1);
  IInputMethod2* im = Create();
  ASSERT_NE(im, nullptr);
  HostCallback callback;
  EXPECT_EQ(im->Select(host_->get()), S_OK);
  EXPECT_EQ(im->RegisterCallback2(&callback), S_OK);
  IMINFO info{};
  EXPECT_EQ(im->GetInfo(&info), S_OK);
  SIPINFO sip{};
  EXPECT_EQ(im->ReceiveSipInfo(&sip), S_OK);
  EXPECT_EQ(im->Showing(), S_OK);
  PlatformPumpMessages();

  // The keyboard window sits in the host's window, sized to the current layout, which the
  // host was told about.
  HWND keyboard = KeyboardOf(host_->get());
  ASSERT_NE(keyboard, nullptr);
  EXPECT_TRUE(IsWindowVisible(keyboard));
  RECT r{};
  GetWindowRect(keyboard, &r);
  EXPECT_EQ(r.right - r.left, 240);
  EXPECT_EQ(r.bottom - r.top, 100);
  // The second window is a popup and not a child, so KeyboardOf cannot find it; it is tied to the
  // host through ownership and is still hidden at this point.
  HWND popup = FindWindowW(u"QorSipWindowClassExt", nullptr);
  ASSERT_NE(popup, nullptr);
  EXPECT_FALSE(IsWindowVisible(popup));
  EXPECT_EQ(GetWindow(popup, GW_OWNER), host_->get());
  ASSERT_FALSE(callback.infos.empty());
  // The rectangle is in screen coordinates: on a screen 320 high, a keyboard of 100 at the bottom
  // runs from 220 to 320.
  EXPECT_EQ(callback.infos.back().rcSipRect.top, 220);
  EXPECT_EQ(callback.infos.back().rcSipRect.bottom, 320);
  EXPECT_EQ(callback.infos.back().rcSipRect.right, 240);

  EXPECT_EQ(im->Hiding(), S_OK);
  EXPECT_EQ(im->Deselect(), S_OK);
  // Deselect leaves the window in place but shrinks it to no width.
  GetWindowRect(keyboard, &r);
  EXPECT_EQ(r.right - r.left, 0);
  im->Release();

  // Unloading the library takes the keyboard manager and its windows with it.
  DWORD instance = HandleToUlong(module_);
  host_.reset();
  EXPECT_TRUE(FreeLibrary(module_));
  module_ = nullptr;
  EXPECT_EQ(FindWindowW(u"QorSipWindowClassExt", nullptr), nullptr);

  std::string log = capture.Stop();
  WCHAR attach[64], detach[64];
  // Reason 1 is the attach and 0 the detach, the standard DllMain values; the handle ties both
  // lines to this load.
  StringCchPrintfW(attach, 64, u"[DllMain] hInstance=%X, dwReason=1", instance);
  StringCchPrintfW(detach, 64, u"[DllMain] hInstance=%X, dwReason=0", instance);
  EXPECT_NE(log.find(typhra_test::Narrow(detach)), std::string::npos);
  EXPECT_NE(log.find(typhra_test::Narrow(attach)), std::string::npos) << log.substr(0, 2000);
  EXPECT_NE(log.find("[CInputMethod::Select]"), std::string::npos);
  EXPECT_NE(log.find("[SipMgr::SipMgr] m_hLayout="), std::string::npos);
  // Index, root layout and their files all read.
  EXPECT_EQ(log.find("wsFile="), std::string::npos) << log.substr(0, 2000);
}

TEST_F(ComTest, AProcessThatEndsWithTheInputMethodSelectedEndsCleanly) {
  // Without FreeLibrary the library's static objects go at exit, the keyboard manager first.
  EXPECT_EQ(testing_support::RunInChild([this] {
              Load();
              IInputMethod2* im = Create();
              if (im == nullptr || im->Select(host_->get()) != S_OK || im->Showing() != S_OK) return 1;
              im->Release();
              return 0;
            }),
            0);
}

class ComWithoutIndexTest : public ComTest {
 protected:
  // Passing false leaves the sample tree out, so the input method finds no index file.
  ComWithoutIndexTest() : ComTest(false) {}
};

TEST_F(ComWithoutIndexTest, AMissingIndexIsLoggedAndTheHostStillGetsSOk) {
  testing_support::StderrCapture capture;
  // A threshold of 2 keeps warnings and above, enough for the index line checked at the end.
  Load(2);
  IInputMethod2* im = Create();
  HostCallback callback;
  EXPECT_EQ(im->Select(host_->get()), S_OK);
  EXPECT_EQ(im->RegisterCallback2(&callback), S_OK);
  IMINFO info{};
  EXPECT_EQ(im->GetInfo(&info), S_OK);
  EXPECT_EQ(im->Showing(), S_OK);
  EXPECT_EQ(im->Hiding(), S_OK);
  EXPECT_EQ(im->Deselect(), S_OK);
  im->Release();
  EXPECT_TRUE(callback.infos.empty());  // no layout to tell the host about
  EXPECT_NE(capture.Stop().find("[SipMgr::LoadIndexFile] wsFile=\\windows\\index.xml"), std::string::npos);
}

}  // namespace
