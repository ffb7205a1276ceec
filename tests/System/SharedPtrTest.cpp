/*
 * Tests reference counting by TSharedPtr over TSharedObject. TCounted increments a counter owned
 * by the caller in its destructor, so each test sees exactly when the last pointer deletes the
 * object. The tests cover copy, assignment, move, the null state, conversion from a derived
 * pointer, use as a map key, and reassignment to an object kept alive only by the one being
 * replaced.
 */
#include <Quarvo/System/SharedPtr.h>

#include <gtest/gtest.h>

#include <map>

namespace Quarvo
{
namespace System
{
namespace
{

class TCounted : public TSharedObject
{
public:
    explicit TCounted(int* destroyed) : m_Destroyed(destroyed) {}

protected:
    // The destructor is protected, so the test code cannot delete the object directly.
    ~TCounted() override { ++*m_Destroyed; }

private:
    int* m_Destroyed;
};

class TDerived : public TCounted
{
public:
    using TCounted::TCounted;
};

TEST(SharedPtrTest, CountsReferencesAndDeletesWithTheLast)
{
    int destroyed = 0;
    auto* object = new TCounted(&destroyed);
    // A new object has a count of 0 until the first TSharedPtr takes it.
    EXPECT_EQ(object->GetRefCount(), 0u);
    {
        TSharedPtr<TCounted> a(object);
        EXPECT_EQ(object->GetRefCount(), 1u);
        TSharedPtr<TCounted> b = a;
        TSharedPtr<TCounted> c;
        c = b;
        EXPECT_EQ(object->GetRefCount(), 3u);
        c = object; // same pointer: nothing changes
        EXPECT_EQ(object->GetRefCount(), 3u);
        // A move hands over the reference, so the count stays at 3 and the source becomes null.
        TSharedPtr<TCounted> moved(std::move(c));
        EXPECT_FALSE(c);
        EXPECT_EQ(object->GetRefCount(), 3u);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(SharedPtrTest, NullStateAndComparisons)
{
    int destroyed = 0;
    TSharedPtr<TCounted> empty;
    EXPECT_TRUE(!empty);
    EXPECT_FALSE(static_cast<bool>(empty));
    EXPECT_TRUE(empty == nullptr);
    EXPECT_EQ(empty.Get(), nullptr);

    TSharedPtr<TDerived> derived(new TDerived(&destroyed));
    TSharedPtr<TCounted> base = derived;
    EXPECT_TRUE(base == derived);
    EXPECT_TRUE(base != nullptr);
    EXPECT_EQ(derived->GetRefCount(), 2u);

    // Used as map keys, the null pointer and the live pointer are different keys, giving two
    // entries.
    std::map<TSharedPtr<TCounted>, int> ordered;
    ordered[base] = 1;
    ordered[empty] = 2;
    EXPECT_EQ(ordered.size(), 2u);
    ordered.clear();

    base = nullptr;
    derived = nullptr;
    EXPECT_EQ(destroyed, 1);
}

TEST(SharedPtrTest, AssigningAnObjectKeptAliveOnlyByTheOldOneIsSafe)
{
    // The chain owner -> inner: replacing the owner with the inner object must take the inner
    // reference before the owner (and with it the chain's reference) goes.
    struct TNode : TSharedObject
    {
        TSharedPtr<TNode> next;
    };
    TSharedPtr<TNode> head(new TNode());
    head->next = new TNode();
    // The new reference to the inner node must be taken before the old head is released; after
    // that, head is its only owner, so the count is 1.
    head = head->next.Get();
    EXPECT_EQ(head->GetRefCount(), 1u);
    EXPECT_FALSE(head->next);
}

} // namespace
} // namespace System
} // namespace Quarvo
