// ComObject<I...>: the base for our own COM classes. One atomic reference count;
// QueryInterface answers IUnknown and each listed interface (and what the
// class adds through queryExtraInterface). Objects start with one reference.
#pragma once

#include "unknown.h"

#include <atomic>

template <class First, class... Rest> class ComObject : public First, public Rest... {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown)
            *ppv = static_cast<First*>(this);
        else
            lookup<First, Rest...>(riid, ppv);
        if (!*ppv) {
            HRESULT hr = queryExtraInterface(riid, ppv);
            if (FAILED(hr) || !*ppv) {
                *ppv = nullptr;
                return E_NOINTERFACE;
            }
            return S_OK;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }

    ULONG refCount() const { return refs_.load(); }

protected:
    virtual ~ComObject() = default;

    // Further interfaces (base interfaces, interfaces of owned parts); must AddRef
    // what it returns in *ppv.
    virtual HRESULT queryExtraInterface(REFIID, void**) { return E_NOINTERFACE; }

private:
    template <class I, class... More> void lookup(REFIID riid, void** ppv) {
        if (riid == I::iid) {
            *ppv = static_cast<I*>(this);
            return;
        }
        if constexpr (sizeof...(More) > 0)
            lookup<More...>(riid, ppv);
    }

    std::atomic<ULONG> refs_{1};
};
