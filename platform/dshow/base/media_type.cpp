// MediaType copies and the task-memory helpers of mediatype_util.h.
#include "platform/dshow/base/media_type.h"

#include "platform/com/com.h"
#include "platform/dshow/mediatype_util.h"

#include <cstring>

namespace dshow {

// Keeps a media type's record and its format block in step: block_ owns the bytes and the record's
// pbFormat and cbFormat merely describe them, so code that changes block_ ends in fix(). pUnk is
// null in an owned copy, which therefore has no interface reference to release. The free functions
// further down work on records whose format block and pUnk belong to the record itself, with the
// block in task memory; toTaskMemory and copyTo lead from the first form to the second.
MediaType::MediaType() {
    std::memset(&mt_, 0, sizeof mt_);
}

MediaType::MediaType(const AM_MEDIA_TYPE& mt) : mt_(mt) {
    if (mt.cbFormat && mt.pbFormat)
        block_.assign(mt.pbFormat, mt.pbFormat + mt.cbFormat);
    // Until this call pbFormat and pUnk are still the caller's, because mt_ was copied whole. A
    // size given without a pointer ends as no block and cbFormat 0.
    fix();
}

MediaType::MediaType(const MediaType& other) : mt_(other.mt_), block_(other.block_) {
    fix();
}

MediaType& MediaType::operator=(const MediaType& other) {
    if (this != &other) {
        mt_ = other.mt_;
        block_ = other.block_;
        fix();
    }
    return *this;
}

MediaType::MediaType(MediaType&& other) noexcept : mt_(other.mt_), block_(std::move(other.block_)) {
    fix();
    // The source's record still names the buffer that has just moved here, so it has to be brought
    // back in line with its own vector.
    other.fix();
}

MediaType& MediaType::operator=(MediaType&& other) noexcept {
    mt_ = other.mt_;
    block_ = std::move(other.block_);
    fix();
    other.fix();
    return *this;
}

MediaType MediaType::video(const GUID& subtype, int width, int height, int bitCount,
                           REFERENCE_TIME frameInterval, DWORD compression, DWORD sizeImage) {
    MediaType t;
    t.mt_.majortype = MEDIATYPE_Video;
    t.mt_.subtype = subtype;
    t.mt_.formattype = FORMAT_VideoInfo;
    VIDEOINFOHEADER vih;
    std::memset(&vih, 0, sizeof vih);
    vih.AvgTimePerFrame = frameInterval;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = static_cast<WORD>(bitCount);
    vih.bmiHeader.biCompression = compression;
    vih.bmiHeader.biSizeImage = sizeImage;
    // The interval counts 100 ns units, 10,000,000 to the second: 640x480 at 24 bits (921,600
    // bytes) with an interval of 333,333 gives 221,184,221 bits/s. Without an interval or an image
    // size the field stays 0 and the division is never reached.
    if (frameInterval > 0 && sizeImage) {
        // Large uncompressed frames at a high rate (4K RGB24 at 30 frames/s) pass
        // 2^32 bits/s: the field says as much as it can hold.
        const double bitRate = double(sizeImage) * 8 * 10'000'000.0 / double(frameInterval);
        vih.dwBitRate = bitRate < 4294967295.0 ? static_cast<DWORD>(bitRate) : 0xFFFFFFFFu;
    }
    t.SetFormat(&vih, sizeof vih);
    t.SetSampleSize(sizeImage, sizeImage != 0);
    return t;
}

void MediaType::SetFormat(const void* block, ULONG size) {
    const BYTE* b = static_cast<const BYTE*>(block);
    if (b && size)
        block_.assign(b, b + size);
    else
        block_.clear();
    fix();
}

void MediaType::SetSampleSize(ULONG size, bool fixed) {
    mt_.lSampleSize = size;
    mt_.bFixedSizeSamples = fixed ? TRUE : FALSE;
    mt_.bTemporalCompression = FALSE;
}

const BITMAPINFOHEADER* MediaType::bitmapHeader() const {
    return bitmapHeaderOf(mt_);
}

BITMAPINFOHEADER* MediaType::bitmapHeader() {
    // The header lies in block_, which this object owns and may change, so casting const away is
    // legitimate here. The pointer lasts only until the block is next replaced.
    return const_cast<BITMAPINFOHEADER*>(bitmapHeaderOf(mt_));
}

REFERENCE_TIME MediaType::frameInterval() const {
    return frameIntervalOf(mt_);
}

bool MediaType::operator==(const MediaType& o) const {
    // pbFormat is not compared, since equal types hold their bytes in separate buffers; cbFormat
    // is covered by comparing the vectors.
    return mt_.majortype == o.mt_.majortype && mt_.subtype == o.mt_.subtype &&
           mt_.formattype == o.mt_.formattype && mt_.bFixedSizeSamples == o.mt_.bFixedSizeSamples &&
           mt_.bTemporalCompression == o.mt_.bTemporalCompression &&
           mt_.lSampleSize == o.mt_.lSampleSize && block_ == o.block_;
}

bool MediaType::MatchesPartial(const AM_MEDIA_TYPE* p) const {
    if (!p)
        return true;
    // GUID_NULL in the pattern is a wildcard: with only majortype set, to MEDIATYPE_Video, it
    // matches video of any subtype and format.
    if (p->majortype != GUID_NULL && p->majortype != mt_.majortype)
        return false;
    if (p->subtype != GUID_NULL && p->subtype != mt_.subtype)
        return false;
    if (p->formattype != GUID_NULL && p->formattype != mt_.formattype)
        return false;
    return true;
}

bool MediaType::isFullySpecified(const AM_MEDIA_TYPE& mt) {
    return mt.majortype != GUID_NULL && mt.subtype != GUID_NULL && mt.formattype != GUID_NULL;
}

AM_MEDIA_TYPE* MediaType::toTaskMemory() const {
    return createMediaTypeCopy(mt_);
}

HRESULT MediaType::copyTo(AM_MEDIA_TYPE* dst) const {
    if (!dst)
        return E_POINTER;
    return copyMediaTypeTo(dst, mt_);
}

void freeMediaTypeContents(AM_MEDIA_TYPE& mt) {
    // A block with cbFormat 0 is not the record's: whoever set it frees it.
    if (mt.cbFormat != 0) {
        CoTaskMemFree(mt.pbFormat);
        mt.cbFormat = 0;
        mt.pbFormat = nullptr;
    }
    if (mt.pUnk) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

void deleteMediaTypeRecord(AM_MEDIA_TYPE* pmt) {
    if (!pmt)
        return;
    freeMediaTypeContents(*pmt);
    CoTaskMemFree(pmt);
}

HRESULT copyMediaTypeTo(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE& src) {
    *dst = src;
    // The assignment above copied the source's pointers. Clearing them before allocating means
    // that a failure leaves dst owning nothing, and freeing it cannot touch the source's block or
    // reference.
    dst->pUnk = nullptr;
    dst->pbFormat = nullptr;
    dst->cbFormat = 0;
    if (src.cbFormat && src.pbFormat) {
        dst->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src.cbFormat));
        if (!dst->pbFormat)
            return E_OUTOFMEMORY;
        std::memcpy(dst->pbFormat, src.pbFormat, src.cbFormat);
        dst->cbFormat = src.cbFormat;
    }
    if (src.pUnk) {
        dst->pUnk = src.pUnk;
        dst->pUnk->AddRef();
    }
    return S_OK;
}

AM_MEDIA_TYPE* createMediaTypeCopy(const AM_MEDIA_TYPE& src) {
    auto* p = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!p)
        return nullptr;
    if (FAILED(copyMediaTypeTo(p, src))) {
        // A failed copy holds neither block nor pUnk, so the bare record is all there is to free.
        CoTaskMemFree(p);
        return nullptr;
    }
    return p;
}

const BITMAPINFOHEADER* bitmapHeaderOf(const AM_MEDIA_TYPE& mt) {
    // The size is tested before the cast, so a block too short for its structure yields null
    // instead of a read past its end. bmiHeader sits at a different offset in each structure,
    // hence the separate casts.
    if (mt.formattype == FORMAT_VideoInfo && mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        return &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    if (mt.formattype == FORMAT_VideoInfo2 && mt.pbFormat &&
        mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
        return &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader;
    return nullptr;
}

REFERENCE_TIME frameIntervalOf(const AM_MEDIA_TYPE& mt) {
    // VIDEOINFOHEADER2 starts with the same fields as VIDEOINFOHEADER up to and including
    // AvgTimePerFrame, so one cast serves both once each has passed its own size test.
    if ((mt.formattype == FORMAT_VideoInfo && mt.pbFormat &&
         mt.cbFormat >= sizeof(VIDEOINFOHEADER)) ||
        (mt.formattype == FORMAT_VideoInfo2 && mt.pbFormat &&
         mt.cbFormat >= sizeof(VIDEOINFOHEADER2)))
        return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
    return 0;
}

} // namespace dshow
