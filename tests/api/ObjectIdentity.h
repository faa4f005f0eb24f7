// The platform's identity and count rules for any COM object, as the API
// tests check them on both builds and the utility library's tests on a fake.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>

// The count an object has now, by the platform's AddRef and Release.
inline ULONG countOf(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// The COM contract ("IUnknown::QueryInterface") answers E_POINTER for a
// null out-pointer and sets the out-pointer to null when it refuses. Wine
// writes through a null out-pointer on its device and input objects, so that
// check is the stand-in's alone; Wine's input objects also leave a refused
// out-pointer as it was, and hand out another pointer of the same object for
// an interface asked for (the COM identity rule, one IUnknown, still holds).
#ifdef _WIN32
constexpr bool kNullOutPointerChecked = false;
#else
constexpr bool kNullOutPointerChecked = true;
#endif
enum class Rules { Full, IdentityAloneOnWine };

inline bool fullRules(Rules rules)
{
#ifdef _WIN32
    return rules == Rules::Full;
#else
    (void)rules;
    return true;
#endif
}

// Checks the identity rules on an object that has one reference: each of its
// own interfaces answers (with a reference), its own ids with its own pointer,
// and IUnknown asked of any of them gives one pointer, the object's identity.
inline void checkInterfaces(IUnknown* object, std::initializer_list<const IID*> own, const IID& foreign,
                            Rules rules = Rules::Full)
{
    ASSERT_EQ(countOf(object), 1u);
    void* identity = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, &identity), S_OK);
    EXPECT_EQ(countOf(object), 2u) << "the answer carries a reference";
    static_cast<IUnknown*>(identity)->Release();
    if (fullRules(rules)) {
        EXPECT_EQ(identity, object);
    }
    for (const IID* iid : own) {
        void* answer = nullptr;
        ASSERT_EQ(object->QueryInterface(*iid, &answer), S_OK);
        if (fullRules(rules)) {
            EXPECT_EQ(answer, object);
        }
        EXPECT_EQ(countOf(object), 2u) << "the answer carries a reference";
        void* unknown = nullptr;
        ASSERT_EQ(static_cast<IUnknown*>(answer)->QueryInterface(IID_IUnknown, &unknown), S_OK);
        EXPECT_EQ(unknown, identity);
        EXPECT_EQ(static_cast<IUnknown*>(unknown)->Release(), 2u);
        EXPECT_EQ(static_cast<IUnknown*>(answer)->Release(), 1u);
    }
    void* refused = object;
    EXPECT_EQ(object->QueryInterface(foreign, &refused), E_NOINTERFACE);
    if (fullRules(rules)) {
        EXPECT_EQ(refused, nullptr);
    }
    if (kNullOutPointerChecked) {
        EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    }
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);
}
