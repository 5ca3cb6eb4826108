// The COM runtime: GUID text, reference counting, class creation, apartments.
#include "platform/com/com.h"
#include "platform/com/comobject.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Exercises the COM runtime through Foo, a small class that implements two test interfaces and
// counts its live instances in g_alive. The reference counting tests create Foo directly with
// makeCom, while the creation test goes through a registered factory; both paths must bring
// g_alive back to zero once the last reference is dropped. IMissing is an interface Foo does not
// implement and supplies the E_NOINTERFACE cases. The apartment test runs on its own thread,
// because apartment state belongs to a thread.
struct IFoo : IUnknown {
    static constexpr IID iid{
        0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
    virtual int Value() = 0;
};
struct IBar : IUnknown {
    // Differs from IFoo's id in the last byte alone (0x56 against 0x55), so a comparison that
    // ignored the tail would hand out the wrong interface.
    static constexpr IID iid{
        0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x56}};
    virtual int Other() = 0;
};

struct IMissing : IUnknown {
    static constexpr IID iid{2, 2, 2, {2, 2, 2, 2, 2, 2, 2, 2}};
};

int g_alive = 0;

class Foo : public ComObject<IFoo, IBar> {
public:
    Foo() { ++g_alive; }
    ~Foo() override { --g_alive; }
    int Value() override { return 42; }
    int Other() override { return 7; }
};

constexpr CLSID CLSID_Foo{0xABCDEF01, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

} // namespace

TEST(Guid, TextFormRoundTripsAndIsUpperCase) {
    constexpr GUID rgb24{
        0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    EXPECT_EQ(guidToString(rgb24), "{E436EB7D-524F-11CE-9F53-0020AF0BA770}");
    GUID parsed{};
    ASSERT_TRUE(guidFromString("{e436eb7d-524f-11ce-9f53-0020af0ba770}", &parsed));
    EXPECT_EQ(parsed, rgb24);
    // One digit short: the last group has 11 hex digits instead of 12.
    EXPECT_FALSE(guidFromString("{E436EB7D-524F-11CE-9F53-0020AF0BA77}", &parsed));
    EXPECT_FALSE(guidFromString("{E436EB7D-524F-11CE-9F53-0020AF0BA77G}", &parsed));
    // Memory order: the first field is little-endian.
    const auto* bytes = reinterpret_cast<const BYTE*>(&rgb24);
    EXPECT_EQ(bytes[0], 0x7D);
    // 0xE436EB7D lies in memory as 7D EB 36 E4, so its top byte is at offset 3.
    EXPECT_EQ(bytes[3], 0xE4);
    EXPECT_EQ(bytes[8], 0x9F);
}

TEST(ComObject, QueryInterfaceCountsReferencesAndFreesAtZero) {
    {
        ComPtr<Foo> foo = makeCom<Foo>();
        EXPECT_EQ(foo->refCount(), 1u);
        ComPtr<IBar> bar;
        ASSERT_EQ(foo.As(&bar), S_OK);
        EXPECT_EQ(bar->Other(), 7);
        EXPECT_EQ(foo->refCount(), 2u);
        ComPtr<IUnknown> unk;
        EXPECT_EQ(bar.As(&unk), S_OK);
        ComPtr<IMissing> missing;
        EXPECT_EQ(foo.As(&missing), E_NOINTERFACE);
        EXPECT_FALSE(missing);
        bar.Reset();
        unk.Reset();
        EXPECT_EQ(foo->refCount(), 1u);
        EXPECT_EQ(g_alive, 1);
    }
    // Checked outside the block because foo's reference is dropped at the closing brace.
    EXPECT_EQ(g_alive, 0);
}

TEST(ComObject, ReferenceCountIsAtomicAcrossThreads) {
    ComPtr<Foo> foo = makeCom<Foo>();
    auto churn = [&] {
        for (int i = 0; i < 100000; ++i) {
            // Each pass adds one reference and drops it again; an update lost between the two
            // threads would leave the final count off 1 or free the object early.
            ComPtr<Foo> copy = foo;
        }
    };
    std::thread a(churn), b(churn);
    a.join();
    b.join();
    EXPECT_EQ(foo->refCount(), 1u);
}

TEST(CoCreateInstance, CreatesRegisteredClassesOnly) {
    ComPtr<IFoo> foo;
    EXPECT_EQ(CoCreateInstance(CLSID_Foo, &foo), REGDB_E_CLASSNOTREG);
    coRegisterClass(CLSID_Foo, [] { return static_cast<IFoo*>(new Foo); });
    ASSERT_EQ(CoCreateInstance(CLSID_Foo, &foo), S_OK);
    EXPECT_EQ(foo->Value(), 42);
    EXPECT_EQ(g_alive, 1);
    foo.Reset();
    EXPECT_EQ(g_alive, 0) << "the creation reference must be released";

    // A non-null start value, so the null found later proves that the failed call wrote it.
    void* raw = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_Foo, nullptr, CLSCTX_INPROC, IID_IUnknown, nullptr),
              E_POINTER);
    EXPECT_EQ(CoCreateInstance(CLSID_Foo, nullptr, CLSCTX_INPROC, IMissing::iid, &raw),
              E_NOINTERFACE);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(g_alive, 0);
    // Keeps the first check of this test valid when it is repeated in the same process.
    coUnregisterClass(CLSID_Foo);
}

TEST(Apartment, InitialisationNestsAndRefusesTheOtherKind) {
    std::thread t([] {
        EXPECT_FALSE(coIsInitialized());
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        // S_FALSE still counts as an initialisation and needs its own CoUninitialize; the refused
        // call below does not, hence two calls in total.
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        CoUninitialize();
        EXPECT_TRUE(coIsInitialized());
        CoUninitialize();
        EXPECT_FALSE(coIsInitialized());
    });
    t.join();
}

TEST(TaskMemory, ZeroSizeAllocationIsFreeable) {
    void* p = CoTaskMemAlloc(0);
    EXPECT_NE(p, nullptr);
    CoTaskMemFree(p);
    CoTaskMemFree(nullptr);
}
