// Picks the kernel variant once from the processor's features; tests and
// benchmarks may force one of the others.
#include "platform/imaging/kernels.h"

#include <atomic>

namespace imaging::detail {
namespace {

// Chooses the kernel table anew on every activeKernels() call: a forced path held in one atomic
// wins, otherwise the AVX2 probe decides between AVX2 and SSE2. A change of forcedPath therefore
// reaches later lookups, while a Kernels reference already obtained keeps its old table.
std::atomic<KernelPath> forcedPath{KernelPath::Automatic};

bool hasAvx2() {
    // The static's initialiser runs once even when threads race here; later calls read the stored
    // answer.
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
}

KernelPath bestPath() {
    return hasAvx2() ? KernelPath::Avx2 : KernelPath::Sse2;
}

} // namespace

bool kernelPathAvailable(KernelPath path) {
    switch (path) {
    case KernelPath::Automatic:
    case KernelPath::Scalar:
    case KernelPath::Sse2:
        return true;
    case KernelPath::Avx2:
        return hasAvx2();
    }
    return false;
}

void forceKernelPath(KernelPath path) {
    // Checking before the store keeps forcedPath executable, so activeKernelPath() can return it
    // untested.
    forcedPath.store(kernelPathAvailable(path) ? path : KernelPath::Automatic);
}

KernelPath activeKernelPath() {
    const KernelPath forced = forcedPath.load();
    return forced == KernelPath::Automatic ? bestPath() : forced;
}

const Kernels& activeKernels() {
    switch (activeKernelPath()) {
    case KernelPath::Scalar:
        return scalarKernels;
    case KernelPath::Sse2:
        return sse2Kernels;
    case KernelPath::Avx2:
        return avx2Kernels;
    case KernelPath::Automatic:
        break;
    }
    return sse2Kernels;
}

} // namespace imaging::detail
