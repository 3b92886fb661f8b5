// TIntegerArray and TSortedPtrArray: moves, sorting, growth steps, handles
// and the deletion errors the directory relies on.
#include "db/storage/container/usfs_arrays.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace usfs {
namespace {

// Checks the integer array and the key-sorted pointer array on small inputs. Make and ArrayValues
// convert to and from plain vectors, and Text joins values with commas so that one table can
// compare contents, handles and error messages alike. The remaining tests look at capacity, index
// limits and lookups directly.
TIntegerArray Make(const std::vector<int>& values) {
  TIntegerArray a;
  for (int v : values) a.Add(v);
  return a;
}

std::vector<int> ArrayValues(const TIntegerArray& a) { return std::vector<int>(a.begin(), a.end()); }

std::string Text(const std::vector<int>& values) {
  std::string s;
  for (int v : values) s += (s.empty() ? "" : ",") + std::to_string(v);
  return s;
}

// Each case runs on a fresh array and describes its outcome as text: the
// values, the handles handed out, or the message raised.
TEST(ContainerArrays, EdgeCases) {
  // The target of Move counts positions before the removal: moving 2 to 5 puts the value in front
  // of the old index 5, so it ends at index 4. Neighbours are the exception and swap, since moving
  // 2 to 3 would otherwise change nothing. A target equal to the count means the end.
  struct Case {
    const char* name;
    std::string (*run)();
    const char* expected;
  } cases[] = {
      {"move 2 to 5", [] { auto a = Make({0, 1, 2, 3, 4, 5}); a.Move(2, 5); return Text(ArrayValues(a)); }, "0,1,3,4,2,5"},
      {"move 5 to 2", [] { auto a = Make({0, 1, 2, 3, 4, 5}); a.Move(5, 2); return Text(ArrayValues(a)); }, "0,1,5,2,3,4"},
      {"move 3 to 2 swaps", [] { auto a = Make({0, 1, 2, 3, 4, 5}); a.Move(3, 2); return Text(ArrayValues(a)); },
       "0,1,3,2,4,5"},
      {"move 2 to 3 swaps", [] { auto a = Make({0, 1, 2, 3, 4, 5}); a.Move(2, 3); return Text(ArrayValues(a)); },
       "0,1,3,2,4,5"},
      {"move first to end", [] { auto a = Make({0, 1, 2, 3}); a.Move(0, 4); return Text(ArrayValues(a)); }, "1,2,3,0"},
      {"move last to end", [] { auto a = Make({0, 1, 2, 3}); a.Move(3, 4); return Text(ArrayValues(a)); }, "0,1,2,3"},
      {"sort descending", [] { auto a = Make({3, 1, 2}); a.Sort(false); return Text(ArrayValues(a)); }, "3,2,1"},
      {"sort ascending", [] { auto a = Make({3, -1, 2, 2, INT32_MIN}); a.Sort(true); return Text(ArrayValues(a)); },
       "-2147483648,-1,2,2,3"},
      {"handles after deletes",
       [] {
         int x = 0;
         TSortedPtrArray<int> arr;
         std::vector<int> handles;
         for (int i = 0; i < 3; ++i) {
           handles.push_back(arr.NextHandle());
           arr.Add(handles.back(), &x);
         }
         arr.Delete(1);
         arr.Delete(2);
         // Only key 0 is left, yet the next handle is 3: numbers continue from those handed out,
         // not from the highest key present.
         handles.push_back(arr.NextHandle());
         return Text(handles);
       },
       "0,1,2,3"},
      {"delete missing key of two",
       []() -> std::string {
         int x = 0;
         TSortedPtrArray<int> arr;
         arr.Add(1, &x);
         arr.Add(2, &x);
         try {
           // With two entries a missing key raises and names key and count; with a single entry
           // the key is not compared.
           arr.Delete(5);
         } catch (const rtl::Exception& e) {
           return e.Message();
         }
         return "no error";
       },
       "TSortedPtrArray.Delete - element not found, key = 5, itemCount = 2!"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.expected) << c.name;
}

TEST(TIntegerArray, GrowthStepsDoubleUpToMaxDelta) {
  TIntegerArray a(0, 10, 100);
  std::vector<int> capacities;
  for (int i = 0; i < 250; ++i) {
    int before = a.Capacity();
    a.Add(i);
    if (a.Capacity() != before) capacities.push_back(a.Capacity() - before);
  }
  // The step starts at 10 and doubles before use, up to the limit of 100. Capacity thus runs 20,
  // 60, 140, 240, 340, and the fifth step comes when value 240 is added.
  EXPECT_EQ(capacities, (std::vector<int>{20, 40, 80, 100, 100}));
  EXPECT_EQ(a[249], 249);
  a.SetCount(0);
  EXPECT_EQ(a.Capacity(), 0);
}

TEST(TIntegerArray, InsertDeleteAndBadIndexes) {
  TIntegerArray a = Make({1, 2, 3});
  a.Insert(0, 0);
  a.Insert(99, 4);  // past the end appends
  a.Delete(2);
  EXPECT_EQ(ArrayValues(a), (std::vector<int>{0, 1, 3, 4}));
  EXPECT_THROW(a.Delete(4), rtl::EListError);
  // Position 4, the count, would still be a valid target for Move; 5 is the first one refused.
  EXPECT_THROW(a.Move(0, 5), rtl::EListError);
  EXPECT_THROW(a.Insert(-1, 0), rtl::EListError);
  EXPECT_THROW(a.SetCount(-1), rtl::EListError);
  EXPECT_THROW((void)a[-1], rtl::EListError);
  TIntegerArray zeros(3);
  EXPECT_EQ(ArrayValues(zeros), (std::vector<int>{0, 0, 0}));
}

TEST(TSortedPtrArray, KeepsKeysSortedAndFindsItems) {
  int a = 1, b = 2, c = 3;
  TSortedPtrArray<int> arr;
  arr.Add(20, &b);
  arr.Add(10, &a);
  arr.Add(30, &c);
  EXPECT_EQ(arr.Key(0), 10);
  EXPECT_EQ(arr.Key(2), 30);
  EXPECT_EQ(arr.Find(20), &b);
  EXPECT_EQ(arr.Find(25), nullptr);
  EXPECT_EQ(arr.IndexOf(30), 2);
  // Search gives the place where a missing key belongs: 25 falls between 20 and 30, hence index 2,
  // while Find returns null for it.
  EXPECT_EQ(arr.Search(25), 2);
  arr.Delete(20);
  EXPECT_EQ(arr.Count(), 2);
  // Deleting 20 shifts the later entries, and each pointer must move along with its key.
  EXPECT_EQ(arr.Find(30), &c);
}

TEST(TSortedPtrArray, DeleteErrors) {
  int x = 0;
  TSortedPtrArray<int> arr;
  try {
    arr.Delete(1);
    FAIL();
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "TSortedPtrArray.Delete - no elements in array!");
  }
  arr.Add(1, &x);
  arr.Delete(99);  // a single entry goes whatever its key
  EXPECT_EQ(arr.Count(), 0);
}

}  // namespace
}  // namespace usfs
