// ComPtr<T>: an owning COM reference. Copying adds a reference, destruction and
// Reset() release it, so clearing a field is how a reference is given up.
#pragma once

#include "unknown.h"

#include <utility>

template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference to p.
    explicit ComPtr(T* p) : p_(p) {
        if (p_)
            p_->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U> ComPtr(const ComPtr<U>& o) : ComPtr(static_cast<T*>(o.Get())) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& o) {
        ComPtr(o).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept {
        ComPtr(std::move(o)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    // Adopts a reference the caller already owns (a fresh object, an out parameter).
    static ComPtr Attach(T* p) {
        ComPtr r;
        r.p_ = p;
        return r;
    }
    // Hands the reference to the caller without releasing it.
    T* Detach() { return std::exchange(p_, nullptr); }

    void Reset() {
        if (T* p = std::exchange(p_, nullptr))
            p->Release();
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // Releases what is held and gives the slot to an out parameter.
    T** ReleaseAndGetAddressOf() {
        Reset();
        return &p_;
    }
    void** releaseAndGetVoidAddressOf() {
        return reinterpret_cast<void**>(ReleaseAndGetAddressOf());
    }

    // QueryInterface for U into *out; the result code of the query.
    template <class U> HRESULT As(ComPtr<U>* out) const {
        if (!p_)
            return E_POINTER;
        return p_->QueryInterface(U::iid, out->releaseAndGetVoidAddressOf());
    }
    template <class U> ComPtr<U> As() const {
        ComPtr<U> r;
        As(&r);
        return r;
    }

    void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

private:
    T* p_ = nullptr;
};

// Makes a new object of class C (a ComObject) owned by the returned pointer.
template <class C, class... Args> ComPtr<C> makeCom(Args&&... args) {
    return ComPtr<C>::Attach(new C(std::forward<Args>(args)...));
}
