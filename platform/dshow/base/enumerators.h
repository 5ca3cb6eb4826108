// Snapshot enumerators (IEnumPins, IEnumFilters, IEnumMoniker): the list is taken
// when the enumerator is made, so later changes never invalidate it.
#pragma once

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"

#include <vector>

namespace dshow {

// Walks a fixed list of interface pointers from a movable position. The vector holds a reference
// to each item, so items stay alive even after their source drops them, and Next adds a reference
// for the caller to release. Next, Skip and Reset move the same position without a lock.
template <class IEnum, class Item> class SnapshotEnum final : public ComObject<IEnum> {
public:
    explicit SnapshotEnum(std::vector<ComPtr<Item>> items, std::size_t pos = 0)
        : items_(std::move(items)), pos_(pos) {}

    HRESULT Next(ULONG count, Item** out, ULONG* fetched) override {
        if (!out || (count > 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        while (n < count && pos_ < items_.size()) {
            out[n] = items_[pos_++].Get();
            out[n]->AddRef();
            ++n;
        }
        if (fetched)
            *fetched = n;
        // With two items left, Next(3) hands out both, sets the fetched count to 2 and returns
        // S_FALSE.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        const std::size_t left = items_.size() - pos_;
        // At position 3 of 5, Skip(2) reaches the end with S_OK, while Skip(3) stops there with
        // S_FALSE.
        if (count > left) {
            pos_ = items_.size();
            return S_FALSE;
        }
        pos_ += count;
        return S_OK;
    }
    HRESULT Reset() override {
        pos_ = 0;
        return S_OK;
    }
    // The copy starts at the current position and then moves independently.
    HRESULT Clone(IEnum** out) override {
        if (!out)
            return E_POINTER;
        *out = new SnapshotEnum(items_, pos_);
        return S_OK;
    }

private:
    std::vector<ComPtr<Item>> items_;
    std::size_t pos_;
};

} // namespace dshow
