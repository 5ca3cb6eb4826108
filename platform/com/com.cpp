// The COM runtime: a per-thread apartment count, the table of registered class
// factories that CoCreateInstance consults, and task memory on malloc/free.
#include "com.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// Counts nested apartment entries for each thread and creates objects from one table of factories
// keyed by class id. Registering, removing and looking up a class share a mutex; the apartment
// record is thread-local and needs none. A class must be registered before CoCreateInstance can
// find it, but creation does not consult the apartment count.
struct Apartment {
    int depth = 0;
    DWORD kind = 0;
};
thread_local Apartment t_apartment;

std::mutex& classMutex() {
    static std::mutex m; // guards classes(), the registered class factories
    return m;
}
std::unordered_map<GUID, ComClassFactory, GuidHash>& classes() {
    static std::unordered_map<GUID, ComClassFactory, GuidHash> table;
    return table;
}

} // namespace

HRESULT CoInitializeEx(void*, DWORD coinit) {
    const DWORD kind = coinit & COINIT_APARTMENTTHREADED;
    if (t_apartment.depth > 0 && t_apartment.kind != kind)
        return RPC_E_CHANGED_MODE;
    t_apartment.kind = kind;
    // The depth before the increment picks the result: a first call gives S_OK and depth 1, a
    // second of the same kind S_FALSE and depth 2, so leaving then takes two CoUninitialize calls.
    return t_apartment.depth++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(void* reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() {
    if (t_apartment.depth > 0)
        --t_apartment.depth;
}

bool coIsInitialized() {
    return t_apartment.depth > 0;
}

void coRegisterClass(REFCLSID clsid, ComClassFactory factory) {
    std::lock_guard lock(classMutex());
    classes()[clsid] = std::move(factory);
}

void coUnregisterClass(REFCLSID clsid) {
    std::lock_guard lock(classMutex());
    classes().erase(clsid);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    ComClassFactory factory;
    {
        std::lock_guard lock(classMutex());
        auto it = classes().find(clsid);
        if (it == classes().end())
            return REGDB_E_CLASSNOTREG;
        // Copied so that the factory runs after the lock is released; one that creates or
        // registers another class would otherwise lock this non-recursive mutex twice.
        factory = it->second;
    }
    IUnknown* object = nullptr;
    try {
        object = factory();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
    if (!object)
        return E_OUTOFMEMORY;
    HRESULT hr = object->QueryInterface(riid, ppv);
    // Gives up the factory's reference: after a successful query the caller's own remains, after a
    // failed one nothing here holds the object.
    object->Release();
    return hr;
}

void* CoTaskMemAlloc(std::size_t size) {
    // malloc(0) may return null, which would look like a failed allocation.
    return std::malloc(size ? size : 1);
}

void CoTaskMemFree(void* p) {
    std::free(p);
}
