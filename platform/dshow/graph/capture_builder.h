// The capture graph builder: finds pins and interfaces by category and type, and
// renders streams from a source through an optional intermediate filter into a
// sink or a new video renderer.
#pragma once

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/dshow/interfaces/capture.h"

namespace dshow {

class CaptureGraphBuilder final : public ComObject<ICaptureGraphBuilder2> {
public:
    HRESULT SetFiltergraph(IGraphBuilder* pfg) override;
    HRESULT GetFiltergraph(IGraphBuilder** ppfg) override;
    HRESULT SetOutputFileName(const GUID*, LPCWSTR, IBaseFilter**, IUnknown**) override {
        return E_NOTIMPL;
    }
    HRESULT FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pf, REFIID riid,
                          void** ppint) override;
    HRESULT RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource,
                         IBaseFilter* pfCompressor, IBaseFilter* pfRenderer) override;
    HRESULT ControlStream(const GUID*, const GUID*, IBaseFilter*, REFERENCE_TIME*, REFERENCE_TIME*,
                          WORD, WORD) override {
        return E_NOTIMPL;
    }
    HRESULT AllocCapFile(LPCWSTR, ULONGLONG) override { return E_NOTIMPL; }
    HRESULT FindPin(IUnknown* pSource, PIN_DIRECTION pindir, const GUID* pCategory,
                    const GUID* pType, BOOL fUnconnected, int num, IPin** ppPin) override;

private:
    HRESULT ensureGraph();
    ComPtr<IGraphBuilder> graph_;
};

} // namespace dshow
