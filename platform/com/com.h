// COM runtime services: apartments, class creation by CLSID, task memory.
#pragma once

#include "comptr.h"

#include <functional>

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;

// Enters an apartment on this thread: S_OK the first time, S_FALSE when already in
// one of the same kind, RPC_E_CHANGED_MODE for the other kind. Balanced by CoUninitialize.
HRESULT CoInitializeEx(void* reserved, DWORD coinit);
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// True while this thread is in an apartment.
bool coIsInitialized();

// Makes a new object with one reference; null when out of resources.
using ComClassFactory = std::function<IUnknown*()>;

// Registers (or replaces) the factory for a class. Callable from any thread.
void coRegisterClass(REFCLSID clsid, ComClassFactory factory);
void coUnregisterClass(REFCLSID clsid);

// Creates an object of class clsid and asks it for riid. REGDB_E_CLASSNOTREG for an
// unknown class, CLASS_E_NOAGGREGATION when outer is given, E_NOINTERFACE when the
// object lacks riid, E_OUTOFMEMORY when the factory made nothing.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);

template <class I> HRESULT CoCreateInstance(REFCLSID clsid, ComPtr<I>* out) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC, I::iid,
                            out->releaseAndGetVoidAddressOf());
}

// The task allocator: memory handed between caller and callee.
void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* p);
