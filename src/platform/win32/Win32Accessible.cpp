#include "Win32Accessible.h"

#include <ole2.h>
#include <oleacc.h>

#include <string>
#include <type_traits>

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

// The standard object's child k is child k + 1 here: the gauge comes first.
VARIANT ToStandard(const VARIANT& child) {
    VARIANT out = child;
    if (child.vt == VT_I4 && child.lVal > Win32Accessible::kGaugeChild) {
        out.lVal = child.lVal - 1;
    }
    return out;
}
// A result of the standard object's, its child ids shifted to this object's.
HRESULT FromStandard(HRESULT result, VARIANT* out) {
    if (out != nullptr && out->vt == VT_I4 && out->lVal > CHILDID_SELF) {
        out->lVal += 1;
    }
    return result;
}

// Tells assistive technologies of an event of the gauge's (NotifyWinEvent, where the
// system has it).
void NotifyGauge(HWND window, DWORD event) {
    using NotifyFn = void(WINAPI*)(DWORD, HWND, LONG, LONG);
    const auto notify = ProcAs<NotifyFn>(GetProcAddress(GetModuleHandleA("user32.dll"), "NotifyWinEvent"));
    if (notify != nullptr) {
        notify(event, window, OBJID_CLIENT, Win32Accessible::kGaugeChild);
    }
}

} // namespace

// The client area's accessible object: the standard one, with the gauge put in front
// of its children as a simple element. Everything but the gauge is the standard
// object's answer, so the Close button keeps its standard object.
class GaugeClient final : public IAccessible {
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
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) noexcept override {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        if (!IsEqualIID(id, __uuidof(IUnknown)) && !IsEqualIID(id, __uuidof(IDispatch)) &&
            !IsEqualIID(id, __uuidof(IAccessible))) {
            return E_NOINTERFACE;
        }
        *out = static_cast<IAccessible*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++references_); }
    ULONG STDMETHODCALLTYPE Release() noexcept override {
        const LONG left = --references_;
        if (left == 0) {
            Detach();
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    // IDispatch: not offered; clients call the interface directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) noexcept override {
        if (count != nullptr) {
            *count = 0;
        }
        return count != nullptr ? S_OK : E_POINTER;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) noexcept override {
        return E_NOTIMPL;
    }

    // IAccessible.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) noexcept override {
        return Gone() ? kGone : standard_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) noexcept override {
        if (count == nullptr) {
            return E_POINTER;
        }
        *count = 0;
        if (Gone()) {
            return kGone;
        }
        standard_->get_accChildCount(count);
        *count += 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) noexcept override {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        // The gauge is a simple element, described by this object.
        return AboutChild(child, S_FALSE, [&](IAccessible& standard, VARIANT its) {
            const HRESULT result = standard.get_accChild(its, out);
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
        });
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) noexcept override {
        if (IsChild(child, CHILDID_SELF) && !Gone()) {
            // The window's own name: its caption without the countdown, as the window
            // gives it, so that a reader does not read the count every second.
            if (name == nullptr) {
                return E_POINTER;
            }
            *name = nullptr;
            const std::string own = owner_->WindowName();
            if (!own.empty()) {
                return Bstr(own, name);
            }
        }
        return Text(child, name, &IAccessible::get_accName, &AccessibleFacts::Name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) noexcept override {
        return Text(child, value, &IAccessible::get_accValue, &AccessibleFacts::ValueText);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) noexcept override {
        return Text(child, text, &IAccessible::get_accDescription, nullptr);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) noexcept override {
        return Text(child, text, &IAccessible::get_accHelp, nullptr);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) noexcept override {
        return Text(child, text, &IAccessible::get_accKeyboardShortcut, nullptr);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* text) noexcept override {
        return Text(child, text, &IAccessible::get_accDefaultAction, nullptr);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) noexcept override {
        return Number(child, role, &IAccessible::get_accRole, true);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) noexcept override {
        return Number(child, state, &IAccessible::get_accState, false);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) noexcept override {
        return AboutChild(child, S_FALSE, [&](IAccessible& standard, VARIANT its) {
            return standard.get_accHelpTopic(file, its, topic);
        });
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) noexcept override {
        if (Gone()) {
            return kGone;
        }
        // The keyboard focus of the window itself rests on the gauge.
        if (focus != nullptr && owner_->HasFocus()) {
            focus->vt = VT_I4;
            focus->lVal = kGauge;
            return S_OK;
        }
        return FromStandard(standard_->get_accFocus(focus), focus);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) noexcept override {
        return Gone() ? kGone : FromStandard(standard_->get_accSelection(selection), selection);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) noexcept override {
        return AboutChild(child, S_FALSE,
                          [&](IAccessible& standard, VARIANT its) { return standard.accSelect(flags, its); });
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) noexcept override {
        const auto gauge = [&]() -> HRESULT {
            if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) {
                return E_POINTER;
            }
            const RECT r = owner_->GaugeOnScreen();
            *left = r.left;
            *top = r.top;
            *width = r.right - r.left;
            *height = r.bottom - r.top;
            return S_OK;
        };
        return AboutChild(child, gauge, [&](IAccessible& standard, VARIANT its) {
            return standard.accLocation(left, top, width, height, its);
        });
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) noexcept override {
        // The gauge is reached as a child, not by navigation.
        return AboutChild(start, S_FALSE, [&](IAccessible& standard, VARIANT its) {
            return FromStandard(standard.accNavigate(direction, its, end), end);
        });
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) noexcept override {
        if (hit == nullptr) {
            return E_POINTER;
        }
        if (Gone()) {
            return kGone;
        }
        const RECT r = owner_->GaugeOnScreen();
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            hit->vt = VT_I4;
            hit->lVal = kGauge;
            return S_OK;
        }
        return FromStandard(standard_->accHitTest(x, y, hit), hit);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) noexcept override {
        return AboutChild(child, DISP_E_MEMBERNOTFOUND, [&](IAccessible& standard, VARIANT its) {
            return standard.accDoDefaultAction(its);
        });
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) noexcept override { return E_NOTIMPL; }

private:
    static constexpr LONG kGauge = Win32Accessible::kGaugeChild;
    static constexpr HRESULT kGone = RPC_E_DISCONNECTED;

    bool Gone() const { return owner_ == nullptr || standard_ == nullptr; }

    // A call about child: kGone once the window is going; for the gauge, gauge (an
    // answer, or what a function of none gives); for any other child, what standard
    // gives with the standard object and the child as that object numbers it.
    template <typename Gauge, typename Standard>
    HRESULT AboutChild(const VARIANT& child, const Gauge& gauge, const Standard& standard) {
        if (Gone()) {
            return kGone;
        }
        if (IsChild(child, kGauge)) {
            if constexpr (std::is_invocable_v<Gauge>) {
                return gauge();
            } else {
                return gauge;
            }
        }
        return standard(*standard_, ToStandard(child));
    }

    // The window's index-th child window (from 1, in the system's order), if any.
    HWND ChildWindow(LONG index) const {
        HWND window = index >= 1 ? ::GetWindow(owner_->Window(), GW_CHILD) : nullptr;
        for (LONG i = 1; window != nullptr && i < index; ++i) {
            window = ::GetWindow(window, GW_HWNDNEXT);
        }
        return window;
    }

    // A text: the gauge's field of the facts (none for a null field), or the standard
    // object's answer for any other child.
    HRESULT Text(const VARIANT& child, BSTR* out,
                 HRESULT (STDMETHODCALLTYPE IAccessible::*method)(VARIANT, BSTR*),
                 std::string AccessibleFacts::*field) {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        const auto gauge = [&]() -> HRESULT {
            if (field == nullptr) {
                return S_FALSE;
            }
            // The facts come by value from a call that cannot throw: nothing here can.
            const AccessibleFacts facts = owner_->Facts();
            return Bstr(facts.*field, out);
        };
        return AboutChild(child, gauge,
                          [&](IAccessible& standard, VARIANT its) { return (standard.*method)(its, out); });
    }

    // text as a new BSTR in out; S_FALSE for none.
    HRESULT Bstr(const std::string& text, BSTR* out) {
        const int size = static_cast<int>(text.size());
        const int length = size > 0 ? MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0) : 0;
        if (length <= 0) {
            return S_FALSE;
        }
        *out = ole_.SysAllocStringLen(nullptr, static_cast<UINT>(length));
        if (*out == nullptr) {
            return E_OUTOFMEMORY;
        }
        MultiByteToWideChar(CP_ACP, 0, text.data(), size, *out, length);
        return S_OK;
    }

    // The gauge's role or state, or the standard object's answer for any other child.
    HRESULT Number(const VARIANT& child, VARIANT* out,
                   HRESULT (STDMETHODCALLTYPE IAccessible::*method)(VARIANT, VARIANT*), bool role) {
        if (out == nullptr) {
            return E_POINTER;
        }
        const auto gauge = [&]() -> HRESULT {
            out->vt = VT_I4;
            out->lVal = role ? RoleOf(owner_->Facts().Role)
                             : STATE_SYSTEM_READONLY | STATE_SYSTEM_FOCUSABLE |
                                   (owner_->HasFocus() ? STATE_SYSTEM_FOCUSED : 0) |
                                   (IsWindowVisible(owner_->Window()) ? 0 : STATE_SYSTEM_INVISIBLE);
            return S_OK;
        };
        return AboutChild(child, gauge,
                          [&](IAccessible& standard, VARIANT its) { return (standard.*method)(its, out); });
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
    NotifyGauge(window_, EVENT_OBJECT_VALUECHANGE);
}

void Win32Accessible::FocusChanged() {
    NotifyGauge(window_, EVENT_OBJECT_FOCUS);
}

bool Win32Accessible::HasFocus() const noexcept {
    return GetFocus() == window_;
}

std::string Win32Accessible::WindowName() const noexcept {
    return events_ != nullptr ? events_->WindowAccessibleName() : std::string();
}

AccessibleFacts Win32Accessible::Facts() const noexcept {
    return events_ != nullptr ? events_->GaugeFacts() : AccessibleFacts{};
}

RECT Win32Accessible::GaugeOnScreen() const noexcept {
    const Bounds b = Facts().BoundsRect;
    POINT corners[2]{{b.Left, b.Top}, {b.Left + b.Width, b.Top + b.Height}};
    MapWindowPoints(window_, nullptr, corners, 2);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

} // namespace spacelet::win32
