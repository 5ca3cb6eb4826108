// MediaType: the framework's own owning copy of an AM_MEDIA_TYPE (format block
// in a vector), with the conversions to the task-memory records handed out.
#pragma once

#include "platform/dshow/mediatype.h"
#include "platform/dshow/uuids.h"

#include <vector>

namespace dshow {

class MediaType {
public:
    MediaType();
    explicit MediaType(const AM_MEDIA_TYPE& mt);
    MediaType(const MediaType& other);
    MediaType& operator=(const MediaType& other);
    MediaType(MediaType&& other) noexcept;
    MediaType& operator=(MediaType&& other) noexcept;
    ~MediaType() = default;

    // A video type with a VIDEOINFOHEADER: bottom-up (positive height) unless
    // topDown; biSizeImage from the subtype's layout (0 for compressed ones).
    static MediaType video(const GUID& subtype, int width, int height, int bitCount,
                           REFERENCE_TIME frameInterval, DWORD compression, DWORD sizeImage);

    const AM_MEDIA_TYPE& get() const { return mt_; }
    const AM_MEDIA_TYPE* ptr() const { return &mt_; }
    const GUID& majortype() const { return mt_.majortype; }
    const GUID& subtype() const { return mt_.subtype; }
    const GUID& formattype() const { return mt_.formattype; }
    bool empty() const { return mt_.majortype == GUID_NULL; }

    void SetFormat(const void* block, ULONG size);
    BYTE* format() { return block_.empty() ? nullptr : block_.data(); }
    const BYTE* format() const { return block_.empty() ? nullptr : block_.data(); }
    void setMajorType(const GUID& g) { mt_.majortype = g; }
    void SetSubtype(const GUID& g) { mt_.subtype = g; }
    void SetSampleSize(ULONG size, bool fixed);

    // The BITMAPINFOHEADER of a video-info type (null otherwise).
    const BITMAPINFOHEADER* bitmapHeader() const;
    BITMAPINFOHEADER* bitmapHeader();
    REFERENCE_TIME frameInterval() const;

    // Equal in every field and in the format block's bytes.
    bool operator==(const MediaType& other) const;
    // True when every non-null GUID of pattern equals ours (the format block is not
    // compared). A null pattern matches everything.
    bool MatchesPartial(const AM_MEDIA_TYPE* pattern) const;
    // All three GUIDs set.
    static bool isFullySpecified(const AM_MEDIA_TYPE& mt);

    // New task-memory record (null when out of memory).
    AM_MEDIA_TYPE* toTaskMemory() const;
    // Fills *dst, format block in task memory.
    HRESULT copyTo(AM_MEDIA_TYPE* dst) const;

private:
    AM_MEDIA_TYPE mt_;
    std::vector<BYTE> block_;
    void fix() {
        mt_.pbFormat = block_.empty() ? nullptr : block_.data();
        mt_.cbFormat = static_cast<ULONG>(block_.size());
        mt_.pUnk = nullptr;
    }
};

// Bytes of one row of a DIB: width * bitCount bits, padded to four bytes.
inline std::size_t dibStride(int width, int bitCount) {
    return ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4;
}

} // namespace dshow
