#include "Win32Accessible.h"

#include <ole2.h>
#include <oleacc.h>

#include <string>

#include "Win32ProcAddress.h"
#include "Win32SystemLibrary.h"

namespace spacelet::win32 {

// The few OLE calls the accessible object needs, from the system folder.
class OleLibraries {
public:
    using CoInitializeFn = HRESULT(WINAPI*)(LPVOID);
    using CoUninitializeFn = void(WINAPI*)();
    using CreateStdFn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
    using LresultFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
    using FromWindowFn = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
    using SysAllocFn = BSTR(WINAPI*)(const OLECHAR*, UINT);

    OleLibraries()
        : CoInitialize(ProcAs<CoInitializeFn>(ole32_.Export("CoInitialize"))),
          CoUninitialize(ProcAs<CoUninitializeFn>(ole32_.Export("CoUninitialize"))),
          CreateStdAccessibleObject(ProcAs<CreateStdFn>(oleacc_.Export("CreateStdAccessibleObject"))),
          LresultFromObject(ProcAs<LresultFn>(oleacc_.Export("LresultFromObject"))),
          AccessibleObjectFromWindow(ProcAs<FromWindowFn>(oleacc_.Export("AccessibleObjectFromWindow"))),
          SysAllocStringLen(ProcAs<SysAllocFn>(oleaut32_.Export("SysAllocStringLen"))) {}

    bool Complete() const {
        return CoInitialize != nullptr && CoUninitialize != nullptr && CreateStdAccessibleObject != nullptr &&
               LresultFromObject != nullptr && AccessibleObjectFromWindow != nullptr &&
               SysAllocStringLen != nullptr;
    }

private:
    // Declared first: loaded before the exports are looked up, freed last.
    SystemLibrary ole32_{"ole32.dll"};
    SystemLibrary oleaut32_{"oleaut32.dll"};
    SystemLibrary oleacc_{"oleacc.dll"};

public:
    const CoInitializeFn CoInitialize;
    const CoUninitializeFn CoUninitialize;
    const CreateStdFn CreateStdAccessibleObject;
    const LresultFn LresultFromObject;
    const FromWindowFn AccessibleObjectFromWindow;
    const SysAllocFn SysAllocStringLen;
    bool ComStarted = false;
};

namespace {

LONG RoleOf(AccessibleRole role) {
    switch (role) {
    case AccessibleRole::ProgressBar:
        return ROLE_SYSTEM_PROGRESSBAR;
    }
    return ROLE_SYSTEM_CLIENT;
}

bool IsChild(const VARIANT& child, LONG id) {
    return child.vt == VT_I4 && child.lVal == id;
}
bool IsSelf(const VARIANT& child) {
    return IsChild(child, CHILDID_SELF);
}

// The standard object's child k is child k + 1 here: the gauge comes first.
VARIANT ToStandard(const VARIANT& child) {
    VARIANT out = child;
    if (child.vt == VT_I4 && child.lVal > Win32Accessible::kGaugeChild) {
        out.lVal = child.lVal - 1;
    }
    return out;
}
void FromStandard(VARIANT* result) {
    if (result != nullptr && result->vt == VT_I4 && result->lVal > CHILDID_SELF) {
        result->lVal += 1;
    }
}

} // namespace

// The client area's accessible object: the standard one, with the gauge put in front
// of its children as a simple element. Everything but the gauge is the standard
// object's answer, so the Close button keeps its standard object.
class GaugeClient final : public IAccessible, public IOleWindow {
public:
    GaugeClient(Win32Accessible& owner, OleLibraries& ole, IAccessible* standard)
        : owner_(&owner), ole_(ole), standard_(standard) {}

    // The window is going: every later call fails, as for a window that is gone.
    void Detach() {
        owner_ = nullptr;
        if (standard_ != nullptr) {
            standard_->Release();
            standard_ = nullptr;
        }
    }

    // IUnknown.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(IDispatch)) ||
            IsEqualIID(id, __uuidof(IAccessible))) {
            *out = static_cast<IAccessible*>(this);
        } else if (IsEqualIID(id, __uuidof(IOleWindow))) {
            *out = static_cast<IOleWindow*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) {
            Detach();
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    // IDispatch: not offered; clients call the interface directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) {
            return E_POINTER;
        }
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IOleWindow: the window the object belongs to.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        if (window == nullptr) {
            return E_POINTER;
        }
        if (owner_ == nullptr) {
            return E_FAIL;
        }
        *window = owner_->Window();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IAccessible.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return Gone() ? Disconnected() : standard_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (count == nullptr) {
            return E_POINTER;
        }
        if (Gone()) {
            return Disconnected();
        }
        LONG standard = 0;
        const HRESULT result = standard_->get_accChildCount(&standard);
        *count = (SUCCEEDED(result) ? standard : 0) + 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        if (Gone()) {
            return Disconnected();
        }
        if (IsChild(child, kGauge)) {
            return S_FALSE; // a simple element, described by this object
        }
        const HRESULT result = standard_->get_accChild(ToStandard(child), out);
        if (result == S_OK && *out != nullptr) {
            return result;
        }
        // A standard object that hands out its children only by enumeration (Wine's):
        // the child window's own standard object, as the system's would give it.
        const HWND window = child.vt == VT_I4 ? ChildWindow(child.lVal - 1) : nullptr;
        if (window == nullptr) {
            return result;
        }
        return ole_.AccessibleObjectFromWindow(window, OBJID_WINDOW, __uuidof(IDispatch),
                                               reinterpret_cast<void**>(out));
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (IsChild(child, kGauge)) {
            return GaugeText(name, &AccessibleFacts::Name);
        }
        return Gone() ? Disconnected() : standard_->get_accName(ToStandard(child), name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        if (IsChild(child, kGauge)) {
            return GaugeText(value, &AccessibleFacts::ValueText);
        }
        return Gone() ? Disconnected() : standard_->get_accValue(ToStandard(child), value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        return IsChild(child, kGauge) ? Nothing(text)
                                      : Forward(&IAccessible::get_accDescription, child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (IsChild(child, kGauge)) {
            if (role == nullptr) {
                return E_POINTER;
            }
            if (Gone()) {
                return Disconnected();
            }
            role->vt = VT_I4;
            role->lVal = RoleOf(owner_->Facts().Role);
            return S_OK;
        }
        return Forward(&IAccessible::get_accRole, child, role);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        if (IsChild(child, kGauge)) {
            if (state == nullptr) {
                return E_POINTER;
            }
            if (Gone()) {
                return Disconnected();
            }
            state->vt = VT_I4;
            state->lVal =
                STATE_SYSTEM_READONLY | (IsWindowVisible(owner_->Window()) ? 0 : STATE_SYSTEM_INVISIBLE);
            return S_OK;
        }
        return Forward(&IAccessible::get_accState, child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override {
        return IsChild(child, kGauge) ? Nothing(text) : Forward(&IAccessible::get_accHelp, child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
        if (IsChild(child, kGauge)) {
            return Nothing(file);
        }
        return Gone() ? Disconnected() : standard_->get_accHelpTopic(file, ToStandard(child), topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) override {
        return IsChild(child, kGauge) ? Nothing(text)
                                      : Forward(&IAccessible::get_accKeyboardShortcut, child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        if (Gone()) {
            return Disconnected();
        }
        const HRESULT result = standard_->get_accFocus(focus);
        FromStandard(focus);
        return result;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        if (Gone()) {
            return Disconnected();
        }
        const HRESULT result = standard_->get_accSelection(selection);
        FromStandard(selection);
        return result;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* text) override {
        return IsChild(child, kGauge) ? Nothing(text)
                                      : Forward(&IAccessible::get_accDefaultAction, child, text);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        if (IsChild(child, kGauge)) {
            return S_FALSE;
        }
        return Gone() ? Disconnected() : standard_->accSelect(flags, ToStandard(child));
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        if (IsChild(child, kGauge)) {
            if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) {
                return E_POINTER;
            }
            if (Gone()) {
                return Disconnected();
            }
            const RECT r = owner_->GaugeOnScreen();
            *left = r.left;
            *top = r.top;
            *width = r.right - r.left;
            *height = r.bottom - r.top;
            return S_OK;
        }
        return Gone() ? Disconnected() : standard_->accLocation(left, top, width, height, ToStandard(child));
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        if (end == nullptr) {
            return E_POINTER;
        }
        if (Gone()) {
            return Disconnected();
        }
        if (IsSelf(start) && direction == NAVDIR_FIRSTCHILD) {
            end->vt = VT_I4;
            end->lVal = kGauge;
            return S_OK;
        }
        if (IsChild(start, kGauge)) {
            if (direction == NAVDIR_NEXT) {
                VARIANT self;
                self.vt = VT_I4;
                self.lVal = CHILDID_SELF;
                const HRESULT result = standard_->accNavigate(NAVDIR_FIRSTCHILD, self, end);
                FromStandard(end);
                return result;
            }
            end->vt = VT_EMPTY;
            return S_FALSE;
        }
        const HRESULT result = standard_->accNavigate(direction, ToStandard(start), end);
        FromStandard(end);
        return result;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
        if (hit == nullptr) {
            return E_POINTER;
        }
        if (Gone()) {
            return Disconnected();
        }
        const RECT r = owner_->GaugeOnScreen();
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            hit->vt = VT_I4;
            hit->lVal = kGauge;
            return S_OK;
        }
        const HRESULT result = standard_->accHitTest(x, y, hit);
        FromStandard(hit);
        return result;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        if (IsChild(child, kGauge)) {
            return DISP_E_MEMBERNOTFOUND;
        }
        return Gone() ? Disconnected() : standard_->accDoDefaultAction(ToStandard(child));
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    static constexpr LONG kGauge = Win32Accessible::kGaugeChild;

    bool Gone() const { return owner_ == nullptr || standard_ == nullptr; }

    // The window's index-th child window (from 1, in the system's order), if any.
    HWND ChildWindow(LONG index) const {
        HWND window = index >= 1 ? ::GetWindow(owner_->Window(), GW_CHILD) : nullptr;
        for (LONG i = 1; window != nullptr && i < index; ++i) {
            window = ::GetWindow(window, GW_HWNDNEXT);
        }
        return window;
    }
    static HRESULT Disconnected() { return RPC_E_DISCONNECTED; }

    // The standard object's answer for a child other than the gauge.
    template <typename Out>
    HRESULT Forward(HRESULT (STDMETHODCALLTYPE IAccessible::*method)(VARIANT, Out*), const VARIANT& child,
                    Out* out) {
        return Gone() ? Disconnected() : (standard_->*method)(ToStandard(child), out);
    }

    static HRESULT Nothing(BSTR* text) {
        if (text == nullptr) {
            return E_POINTER;
        }
        *text = nullptr;
        return S_FALSE;
    }

    // A text of the gauge's facts (8-bit ANSI) as a string the caller frees.
    HRESULT GaugeText(BSTR* out, std::string AccessibleFacts::*field) {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        if (Gone()) {
            return Disconnected();
        }
        try {
            const std::string text = owner_->Facts().*field;
            if (text.empty()) {
                return S_FALSE;
            }
            const int length =
                MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
            if (length <= 0) {
                return E_FAIL;
            }
            std::wstring wide(static_cast<size_t>(length), L'\0');
            MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
            *out = ole_.SysAllocStringLen(wide.data(), static_cast<UINT>(length));
        } catch (...) {
            return E_OUTOFMEMORY; // nothing may unwind into the caller's frames
        }
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    LONG references_ = 1;
    Win32Accessible* owner_;
    OleLibraries& ole_;
    IAccessible* standard_;
};

Win32Accessible::Win32Accessible(HWND window) : window_(window) {}

Win32Accessible::~Win32Accessible() {
    if (client_ != nullptr) {
        client_->Detach();
        client_->Release();
        client_ = nullptr;
    }
    if (ole_ != nullptr && ole_->ComStarted) {
        ole_->CoUninitialize();
    }
}

std::optional<LRESULT> Win32Accessible::Answer(WPARAM flags, LPARAM objectId) {
    if (static_cast<DWORD>(objectId) != static_cast<DWORD>(OBJID_CLIENT) || failed_) {
        return std::nullopt;
    }
    if (client_ == nullptr) {
        // Asked for the first time: OLE for this thread, and the standard object.
        auto ole = std::make_unique<OleLibraries>();
        if (!ole->Complete()) {
            failed_ = true;
            return std::nullopt;
        }
        ole->ComStarted = SUCCEEDED(ole->CoInitialize(nullptr));
        IAccessible* standard = nullptr;
        if (FAILED(ole->CreateStdAccessibleObject(window_, OBJID_CLIENT, __uuidof(IAccessible),
                                                  reinterpret_cast<void**>(&standard))) ||
            standard == nullptr) {
            if (ole->ComStarted) {
                ole->CoUninitialize();
            }
            failed_ = true;
            return std::nullopt;
        }
        ole_ = std::move(ole);
        client_ = new GaugeClient(*this, *ole_, standard);
    }
    const LRESULT result =
        ole_->LresultFromObject(__uuidof(IAccessible), flags, static_cast<IAccessible*>(client_));
    if (FAILED(static_cast<HRESULT>(result))) {
        return std::nullopt;
    }
    return result;
}

void Win32Accessible::ValueChanged() {
    using NotifyFn = void(WINAPI*)(DWORD, HWND, LONG, LONG);
    static const auto notify =
        ProcAs<NotifyFn>(GetProcAddress(GetModuleHandleA("user32.dll"), "NotifyWinEvent"));
    if (notify != nullptr) {
        notify(EVENT_OBJECT_VALUECHANGE, window_, OBJID_CLIENT, kGaugeChild);
    }
}

AccessibleFacts Win32Accessible::Facts() const {
    return events_ != nullptr ? events_->GaugeFacts() : AccessibleFacts{};
}

RECT Win32Accessible::GaugeOnScreen() const {
    const Bounds b = Facts().BoundsRect;
    POINT corners[2]{{b.Left, b.Top}, {b.Left + b.Width, b.Top + b.Height}};
    MapWindowPoints(window_, nullptr, corners, 2);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

} // namespace spacelet::win32
