// Another Windows process reads a window through UI Automation, as a screen
// reader (Narrator, NVDA) does: through uiautomationcore's own client calls,
// which Windows and Wine both have.
//
// Usage:
//   uia_probe tree TITLE   the element tree of that top-level window, one element
//                          a line, indented two spaces a level:
//                          "TYPE 'NAME' enabled|disabled[ toggle=on|off|mixed][ value='V']"
//                          toggle and value only where the provider serves them;
//                          exit status 1 when the window cannot be read, 3 when
//                          reading it stopped answering (after what was read)
//
// MinGW-w64's uiautomationcoreapi.h declares none of the client calls or
// their structures (and does not compile as C++), and there is no import
// library for them, so they are declared here and looked up at run time.
#include "utf8.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <windows.h>
// Not self-contained: it needs windows.h first.
#include <oleauto.h>

namespace {

DECLARE_HANDLE(HUIANODE);
constexpr LPARAM rootObjectId = -25; // UiaRootObjectId

enum : int {
    controlTypeProperty = 30003,
    nameProperty = 30005,
    isEnabledProperty = 30010,
    valueProperty = 30045,
    toggleStateProperty = 30086,
};
enum NavigateDirection : int { nextSibling = 1, firstChild = 3 };

struct UiaCondition {
    int conditionType; // 0: true
};
struct UiaCacheRequest {
    UiaCondition* viewCondition;
    int scope; // 1: the element alone
    int* properties;
    int propertyCount;
    int* patterns;
    int patternCount;
    int automationElementMode; // 1: full
};

using NodeFromHandle = HRESULT(WINAPI*)(HWND, HUIANODE*);
using GetPropertyValue = HRESULT(WINAPI*)(HUIANODE, int, VARIANT*);
using Navigate = HRESULT(WINAPI*)(HUIANODE, NavigateDirection, UiaCondition*, UiaCacheRequest*,
                                  SAFEARRAY**, BSTR*);
using NodeFromVariant = HRESULT(WINAPI*)(VARIANT*, HUIANODE*);
using NodeRelease = BOOL(WINAPI*)(HUIANODE);

struct Client {
    NodeFromHandle nodeFromHandle;
    GetPropertyValue getPropertyValue;
    Navigate navigate;
    NodeFromVariant nodeFromVariant;
    NodeRelease nodeRelease;
};

template <typename Function> Function lookUp(HMODULE module, const char* name) {
    auto* address = GetProcAddress(module, name);
    if (address == nullptr) {
        std::fprintf(stderr, "uia_probe: uiautomationcore has no %s\n", name);
        std::exit(2);
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

Client loadClient() {
    HMODULE module = LoadLibraryW(L"uiautomationcore.dll");
    if (module == nullptr) {
        std::fputs("uia_probe: no uiautomationcore.dll\n", stderr);
        std::exit(2);
    }
    return {lookUp<NodeFromHandle>(module, "UiaNodeFromHandle"),
            lookUp<GetPropertyValue>(module, "UiaGetPropertyValue"),
            lookUp<Navigate>(module, "UiaNavigate"),
            lookUp<NodeFromVariant>(module, "UiaHUiaNodeFromVariant"),
            lookUp<NodeRelease>(module, "UiaNodeRelease")};
}

const char* controlTypeName(int id) {
    switch (id) {
    case 50000:
        return "Button";
    case 50002:
        return "CheckBox";
    case 50004:
        return "Edit";
    case 50020:
        return "Text";
    case 50026:
        return "Group";
    case 50032:
        return "Window";
    case 50033:
        return "Pane";
    case 50037:
        return "TitleBar";
    default:
        return nullptr;
    }
}

// A property as a provider served it; empty when it served none (Windows and
// Wine then hand back a "not supported" object instead).
VARIANT property(const Client& client, HUIANODE node, int id) {
    VARIANT value;
    VariantInit(&value);
    if (FAILED(client.getPropertyValue(node, id, &value))) {
        VariantInit(&value);
    }
    return value;
}

void printElement(const Client& client, HUIANODE node, int depth) {
    VARIANT type = property(client, node, controlTypeProperty);
    VARIANT name = property(client, node, nameProperty);
    VARIANT enabled = property(client, node, isEnabledProperty);
    VARIANT toggle = property(client, node, toggleStateProperty);
    VARIANT value = property(client, node, valueProperty);
    const char* typeName = type.vt == VT_I4 ? controlTypeName(type.lVal) : nullptr;
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    line += typeName ? typeName : ("type" + std::to_string(type.vt == VT_I4 ? type.lVal : 0));
    line += " '" + (name.vt == VT_BSTR ? utf8(name.bstrVal) : std::string()) + "'";
    line += enabled.vt == VT_BOOL && enabled.boolVal == VARIANT_FALSE ? " disabled" : " enabled";
    if (toggle.vt == VT_I4) {
        static const char* const states[] = {"off", "on", "mixed"};
        line += std::string(" toggle=") +
                (toggle.lVal >= 0 && toggle.lVal < 3 ? states[toggle.lVal] : "?");
    }
    if (value.vt == VT_BSTR) {
        line += " value='" + utf8(value.bstrVal) + "'";
    }
    std::puts(line.c_str());
    for (VARIANT* v : {&type, &name, &enabled, &toggle, &value}) {
        VariantClear(v);
    }
}

// The node one step from this one, or null at the end.
HUIANODE step(const Client& client, HUIANODE node, NavigateDirection direction) {
    UiaCondition everything{0};
    UiaCacheRequest request{&everything, 1, nullptr, 0, nullptr, 0, 1};
    SAFEARRAY* found = nullptr;
    BSTR structure = nullptr;
    HUIANODE next = nullptr;
    if (SUCCEEDED(client.navigate(node, direction, &everything, &request, &found, &structure)) &&
        found != nullptr) {
        LONG first[2] = {0, 0};
        VARIANT element;
        VariantInit(&element);
        if (SUCCEEDED(SafeArrayGetElement(found, first, &element))) {
            client.nodeFromVariant(&element, &next);
        }
        SafeArrayDestroy(found);
    }
    SysFreeString(structure);
    return next;
}

void printTree(const Client& client, HUIANODE node, int depth) {
    printElement(client, node, depth);
    for (HUIANODE child = step(client, node, firstChild); child != nullptr;) {
        printTree(client, child, depth + 1);
        HUIANODE next = step(client, child, nextSibling);
        client.nodeRelease(child);
        child = next;
    }
}

struct Request {
    HWND window;
    int status;
};

DWORD WINAPI readTree(void* parameter) {
    auto* request = static_cast<Request*>(parameter);
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::fputs("uia_probe: CoInitializeEx failed\n", stderr);
        return 0;
    }
    const Client client = loadClient();
    HUIANODE root = nullptr;
    const HRESULT result = client.nodeFromHandle(request->window, &root);
    if (FAILED(result)) {
        // Which side failed: the window's own answer to WM_GETOBJECT, or the
        // client's use of it.
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(request->window, WM_GETOBJECT, 0, rootObjectId, SMTO_ABORTIFHUNG, 5000,
                            &answer);
        std::fprintf(stderr,
                     "uia_probe: UiaNodeFromHandle failed with %#lx; WM_GETOBJECT answered %#llx\n",
                     static_cast<unsigned long>(result), static_cast<unsigned long long>(answer));
        return 0;
    }
    printTree(client, root, 0);
    client.nodeRelease(root);
    request->status = 0;
    return 0;
}

} // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 3 || std::wcscmp(argv[1], L"tree") != 0) {
        std::fputs("usage: uia_probe tree TITLE\n", stderr);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0); // each line out as soon as it is read
    Request request{FindWindowW(nullptr, argv[2]), 1};
    if (request.window == nullptr) {
        std::fputs("uia_probe: no such window\n", stderr);
        return 1;
    }
    // A provider, or the bridge to it, that never answers must not hold the
    // probe: what was read by then is out, and the exit status says so.
    HANDLE reader = CreateThread(nullptr, 0, readTree, &request, 0, nullptr);
    if (reader == nullptr || WaitForSingleObject(reader, 15000) != WAIT_OBJECT_0) {
        std::fputs("uia_probe: no answer within 15 s\n", stderr);
        ExitProcess(3);
    }
    return request.status;
}
