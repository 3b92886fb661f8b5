// Call sequences of TDataSet over the hook-logging TMemDataSet: opening,
// editing, inserting, deleting and navigating against expected logs; Bof and
// Eof; the implicit post/cancel of navigation; the error events; errors.
#include <gtest/gtest.h>

#include <functional>

#include "logging_dataset.h"

using dstest::LoggingDataSet;
using V = std::vector<std::string>;

namespace {

// A closed dataset is marked by a negative row count, which cannot express zero rows because -0
// equals 0. This value stands in for that case.
constexpr int kClosedEmpty = -1000;

struct SequenceCase {
  const char* name;
  int rows;  // negative: that many rows, dataset closed before the action
  std::function<void(LoggingDataSet&)> action;
  V expected;
};

// Each case compares the complete log, so an extra, missing or misplaced call fails the test.
// Internal... and GetRecord entries are hooks, Before..., After... and OnNewRecord entries are
// events.
TEST(DataSetSequence, HookAndEventOrder) {
  const SequenceCase cases[] = {
      {"Open on 3 rows", -3, [](LoggingDataSet& d) { d.Open(); },
       {"BeforeOpen", "InternalOpen", "GetRecord(gmNext)=grOK", "AfterOpen", "AfterScroll"}},
      {"Open on 0 rows", kClosedEmpty, [](LoggingDataSet& d) { d.Open(); },
       {"BeforeOpen", "InternalOpen", "GetRecord(gmNext)=grEOF", "AfterOpen"}},
      {"Edit-Post", 3,
       [](LoggingDataSet& d) {
         d.Edit();
         d.FieldByName("ID").SetAsInteger(5);
         d.Post();
       },
       {"BeforeEdit", "InternalEdit", "AfterEdit", "BeforePost", "InternalPost", "GetRecord(gmCurrent)=grOK",
        "AfterPost"}},
      {"Insert-Cancel", 3,
       [](LoggingDataSet& d) {
         d.Next();
         // Drops what Next logged, so that the expected list starts at Insert.
         d.Take();
         d.Insert();
         // Cancel first puts the cursor back on the record that was current before Insert and then
         // reads it again with gmCurrent.
         d.Cancel();
       },
       {"BeforeInsert", "BeforeScroll", "InternalInitRecord", "InternalInsert", "OnNewRecord", "AfterInsert",
        "AfterScroll", "BeforeCancel", "InternalSetToRecord", "InternalGotoBookmark", "InternalCancel",
        "GetRecord(gmCurrent)=grOK", "AfterCancel"}},
      {"Append-Post", 3,
       [](LoggingDataSet& d) {
         d.Append();
         d.FieldByName("ID").SetAsInteger(9);
         // Append does not move the cursor yet: InternalLast runs during Post, right before
         // InternalPost.
         d.Post();
       },
       {"BeforeInsert", "BeforeScroll", "InternalInitRecord", "InternalInsert", "OnNewRecord", "AfterInsert",
        "AfterScroll", "BeforePost", "InternalLast", "InternalPost", "GetRecord(gmCurrent)=grOK", "AfterPost"}},
      {"Delete last", 3,
       [](LoggingDataSet& d) {
         d.Last();
         d.Take();
         // After the deletion a record to show is looked for in three places: the same position
         // (grError), the one after it (grEOF) and the one before it (grOK), which is row 2.
         d.Delete();
       },
       {"BeforeDelete", "BeforeScroll", "InternalDelete", "GetRecord(gmCurrent)=grError",
        "GetRecord(gmNext)=grEOF", "GetRecord(gmPrior)=grOK", "AfterDelete", "AfterScroll"}},
      {"Navigation", 3,
       [](LoggingDataSet& d) {
         d.Next();
         d.Prior();
         // Last and First place the cursor outside the rows, after the end or before the start,
         // and then step inward with gmPrior or gmNext.
         d.Last();
         d.First();
       },
       {"BeforeScroll", "GetRecord(gmNext)=grOK", "AfterScroll", "BeforeScroll", "GetRecord(gmPrior)=grOK",
        "AfterScroll", "BeforeScroll", "InternalLast", "GetRecord(gmPrior)=grOK", "AfterScroll", "BeforeScroll",
        "InternalFirst", "GetRecord(gmNext)=grOK", "AfterScroll"}},
      {"Next after a failed Next re-positions", 1,
       [](LoggingDataSet& d) {
         d.Next();
         // The failed Next has left the cursor past the end while row 1 is still current. The
         // cursor must return to row 1 first, or gmPrior would find row 1 again instead of grBOF.
         d.Prior();
       },
       {"BeforeScroll", "GetRecord(gmNext)=grEOF", "AfterScroll", "BeforeScroll", "InternalSetToRecord",
        "InternalGotoBookmark", "GetRecord(gmPrior)=grBOF", "AfterScroll"}},
      {"GotoBookmark", 3,
       [](LoggingDataSet& d) {
         d.Last();
         ds::TBookmark bm = d.GetBookmark();
         d.First();
         d.Take();
         d.GotoBookmark(bm);
       },
       {"BeforeScroll", "InternalGotoBookmark", "GetRecord(gmCurrent)=grOK", "AfterScroll"}},
      {"Refresh after a failed Next", 1,
       [](LoggingDataSet& d) {
         d.Next();
         d.Take();
         // As with Prior above, the cursor is put back on the current record before the refresh
         // reads it.
         d.Refresh();
       },
       {"BeforeRefresh", "InternalSetToRecord", "InternalGotoBookmark", "InternalRefresh",
        "GetRecord(gmCurrent)=grOK", "AfterRefresh"}},
      {"Edit on an empty dataset inserts", 0, [](LoggingDataSet& d) { d.Edit(); },
       {"BeforeInsert", "BeforeScroll", "InternalInitRecord", "InternalInsert", "OnNewRecord", "AfterInsert",
        "AfterScroll"}},
      {"Insert-Cancel on an empty dataset", 0,
       [](LoggingDataSet& d) {
         d.Insert();
         d.Take();
         // There is no earlier record to return to, so Cancel uses InternalFirst. The three reads
         // then fail one after another and the dataset stays empty.
         d.Cancel();
       },
       {"BeforeCancel", "InternalFirst", "InternalCancel", "GetRecord(gmCurrent)=grError",
        "GetRecord(gmNext)=grEOF", "GetRecord(gmPrior)=grBOF", "AfterCancel"}},
      {"AppendRecord", 2, [](LoggingDataSet& d) { d.AppendRecord({rtl::Variant(7)}); },
       {"BeforeInsert", "BeforeScroll", "InternalInitRecord", "InternalLast", "InternalAddRecord(append)",
        "GetRecord(gmCurrent)=grOK", "AfterInsert", "AfterScroll"}},
      {"InsertRecord", 2,
       [](LoggingDataSet& d) {
         d.Next();
         d.Take();
         // Works in one step through InternalAddRecord, with no OnNewRecord and no BeforePost. It
         // returns to the current row first, whereas AppendRecord goes to the end with
         // InternalLast.
         d.InsertRecord({rtl::Variant(7)});
       },
       {"BeforeInsert", "BeforeScroll", "InternalInitRecord", "InternalSetToRecord", "InternalGotoBookmark",
        "InternalAddRecord(insert)", "GetRecord(gmCurrent)=grOK", "AfterInsert", "AfterScroll"}},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoggingDataSet d;
    // Filling and closing would log too, so logging starts just before the action.
    d.logging = false;
    // 3 gives 3 open rows, -3 gives 3 rows and then a close, and kClosedEmpty gives 0 rows and a
    // close.
    dstest::FillIdName(d, c.rows >= 0 ? c.rows : (c.rows == kClosedEmpty ? 0 : -c.rows));
    if (c.rows < 0) d.Close();
    d.logging = true;
    c.action(d);
    EXPECT_EQ(d.Take(), c.expected);
  }
}

TEST(DataSetSequence, BofEofOnZeroOneThreeRecords) {
  // Bof and Eof tell how the last move ended, not just where the record lies. With one row,
  // opening gives Bof alone and a failed Next gives Eof alone, though the record is the same. On
  // an empty dataset both are true.
  struct Case {
    int rows;
    std::function<void(ds::TDataSet&)> move;
    bool bof, eof;
    int id;  // 0: empty
  } cases[] = {
      {0, [](ds::TDataSet&) {}, true, true, 0},
      {0, [](ds::TDataSet& d) { d.Next(); }, true, true, 0},
      {0, [](ds::TDataSet& d) { d.Last(); }, true, true, 0},
      {1, [](ds::TDataSet&) {}, true, false, 1},
      {1, [](ds::TDataSet& d) { d.Next(); }, false, true, 1},
      {1, [](ds::TDataSet& d) { d.Last(); }, false, true, 1},
      {1, [](ds::TDataSet& d) { d.Last(); d.Prior(); }, true, false, 1},
      {3, [](ds::TDataSet&) {}, true, false, 1},
      {3, [](ds::TDataSet& d) { d.Next(); }, false, false, 2},
      {3, [](ds::TDataSet& d) { d.MoveBy(5); }, false, true, 3},
      {3, [](ds::TDataSet& d) { d.Last(); }, false, true, 3},
      {3, [](ds::TDataSet& d) { d.Last(); d.MoveBy(-10); }, true, false, 1},
      {3, [](ds::TDataSet& d) { d.Last(); d.Prior(); }, false, false, 2},
  };
  int i = 0;
  for (const Case& c : cases) {
    // The cases have no names, so the index identifies a failing one.
    SCOPED_TRACE(i++);
    ds::TMemDataSet d;
    dstest::FillIdName(d, c.rows);
    c.move(d);
    EXPECT_EQ(d.Bof(), c.bof);
    EXPECT_EQ(d.Eof(), c.eof);
    EXPECT_EQ(d.IsEmpty(), c.id == 0);
    // An empty dataset has no record whose ID could be compared.
    if (c.id != 0) {
      EXPECT_EQ(d.FieldByName("ID").AsInteger(), c.id);
    }
    EXPECT_EQ(d.RecordCount(), c.rows);
  }
}

TEST(DataSetSequence, NavigationPostsModifiedAndCancelsUnmodified) {
  LoggingDataSet d;
  d.logging = false;
  dstest::FillIdName(d, 2);
  d.Edit();
  d.FieldByName("NAME").SetAsString("changed");
  d.Next();  // posts
  EXPECT_EQ(d.State(), ds::dsBrowse);
  d.First();
  EXPECT_EQ(d.FieldByName("NAME").AsString(), "changed");

  // Posting or cancelling an unchanged record leaves the same data, so it takes the log to tell
  // them apart.
  d.logging = true;
  d.Edit();
  d.Next();  // nothing changed: cancels
  V log = d.Take();
  EXPECT_NE(std::find(log.begin(), log.end(), "InternalCancel"), log.end());
  EXPECT_EQ(std::find(log.begin(), log.end(), "InternalPost"), log.end());

  d.Insert();  // unmodified insert is dropped by navigation
  d.First();
  // The count is back at 2 because the untouched insert was cancelled. The next one has a value
  // and is kept, which makes 3.
  EXPECT_EQ(d.RecordCount(), 2);
  d.Append();
  d.FieldByName("ID").SetAsInteger(3);
  d.First();  // modified insert is posted
  EXPECT_EQ(d.RecordCount(), 3);
}

// InternalPost fails `failures` times with a database error.
class FailingPost : public ds::TMemDataSet {
 public:
  int failures = 0;

 protected:
  void InternalPost() override {
    if (failures > 0) {
      // Counted down before the throw so that a retry can get through: with 2 failures the third
      // attempt reaches the real InternalPost.
      --failures;
      throw ds::EDatabaseError("disk full");
    }
    TMemDataSet::InternalPost();
  }
};

TEST(DataSetSequence, PostErrorEventFailAbortRetry) {
  struct Case {
    ds::TDataAction action;
    int failures;
    const char* thrown;  // "db", "abort" or "" for success
    int calls;           // times the error event ran
  } cases[] = {{ds::daFail, 1, "db", 1}, {ds::daAbort, 1, "abort", 1}, {ds::daRetry, 2, "", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thrown);
    FailingPost d;
    dstest::FillIdName(d, 1);
    int calls = 0;
    d.OnPostError = [&](ds::TDataSet&, const rtl::Exception& e, ds::TDataAction& a) {
      EXPECT_EQ(e.Message(), "disk full");
      ++calls;
      // The handler answers through the reference parameter: daFail passes the error on, daAbort
      // turns it into EAbort, and daRetry calls InternalPost again.
      a = c.action;
    };
    d.Edit();
    d.FieldByName("NAME").SetAsString("x");
    // Set last, so that neither the filling nor the edit can use up a failure.
    d.failures = c.failures;
    std::string thrown;
    try {
      d.Post();
    } catch (const ds::EAbort&) {
      thrown = "abort";
    } catch (const ds::EDatabaseError&) {
      thrown = "db";
    }
    EXPECT_EQ(thrown, c.thrown);
    EXPECT_EQ(calls, c.calls);
    // A failed Post keeps the dataset in dsEdit with the input still there. *c.thrown is the first
    // character, so it is false for the empty text that means success.
    EXPECT_EQ(d.State(), *c.thrown ? ds::dsEdit : ds::dsBrowse);
    if (!*c.thrown) {
      EXPECT_EQ(d.FieldByName("NAME").AsString(), "x");
    }
  }
}

TEST(DataSetSequence, SeventyThousandByteRecord) {
  ds::TMemDataSet d;
  // 70000 does not fit into 16 bits, so this field and the one defined after it check that sizes
  // and offsets are held in something wider.
  d.FieldDefs().Add("BIG", ds::ftString, 70000);
  d.FieldDefs().Add("N", ds::ftInteger);
  d.Open();
  std::string text(70000, 'x');
  // A different last character shows that the text is kept up to its final byte.
  text[69999] = 'y';
  d.Append();
  // Three characters more than the field holds; they are dropped without an error.
  d.FieldByName("BIG").SetAsString(text + "cut");
  d.FieldByName("N").SetAsInteger(7);
  d.Post();
  d.Close();
  d.Open();
  EXPECT_EQ(d.FieldByName("BIG").AsString(), text);
  EXPECT_EQ(d.FieldByName("N").AsInteger(), 7);
}

TEST(DataSetSequence, ErrorTextsAndStateKept) {
  ds::TMemDataSet d;
  d.SetName("Tab");
  // The last argument makes ID a required field, which the Post without a value below relies on.
  d.FieldDefs().Add("ID", ds::ftInteger, 0, true);
  // Returns the message of the database error or "no error", so that successful calls can be
  // checked in the same way.
  auto text = [&](const std::function<void()>& f) {
    try {
      f();
    } catch (const ds::EDatabaseError& e) {
      return e.Message();
    }
    return std::string("no error");
  };
  EXPECT_EQ(text([&] { d.Edit(); }), "Tab: Operation bei geschlossener Datenmenge nicht ausf\xFC" "hrbar");
  d.Open();
  EXPECT_EQ(text([&] { d.FieldDefs().Add("X", ds::ftInteger); d.Close(); d.Open(); }), "no error");
  EXPECT_EQ(text([&] { d.FieldByName("nope"); }), "Tab: Feld 'nope' nicht gefunden");
  EXPECT_EQ(text([&] { d.Delete(); }), "Tab: Operation bei leerer Datenmenge nicht ausf\xFC" "hrbar");
  EXPECT_EQ(text([&] { d.Post(); }), "Tab: Datenmenge ist nicht im Bearbeitungs- oder Einf\xFC" "gemodus");
  EXPECT_EQ(text([&] { d.FieldByName("ID").SetAsInteger(1); }),
            "Tab: Datenmenge ist nicht im Bearbeitungs- oder Einf\xFC" "gemodus");
  d.Append();
  // This message names the field and carries no "Tab: " prefix.
  EXPECT_EQ(text([&] { d.Post(); }), "Feld 'ID' muss einen Wert haben");
  // The failed Post leaves the insert open, so the value could still be supplied. The test has to
  // cancel before it goes on.
  EXPECT_EQ(d.State(), ds::dsInsert);
  d.Cancel();
  d.ReadOnly = true;
  EXPECT_EQ(text([&] { d.Append(); }), "Tab: Datenmenge kann nicht ver\xE4" "ndert werden");
  // The refusal comes before any change of state.
  EXPECT_EQ(d.State(), ds::dsBrowse);
}

TEST(DataSetSequence, BookmarksRecNoLocateLookup) {
  ds::TMemDataSet d;
  dstest::FillIdName(d, 3);
  d.Next();
  ds::TBookmark second = d.GetBookmark();
  EXPECT_EQ(d.RecNo(), 2);
  d.Last();
  // `none` is default-constructed and refers to no record. The expected results place it after
  // real bookmarks and equal to itself.
  const ds::TBookmark last = d.GetBookmark(), none;
  struct Order {
    const ds::TBookmark& a;
    const ds::TBookmark& b;
    int result;
  } orders[] = {{second, last, -1}, {last, second, 1}, {second, second, 0},
                {second, none, -1}, {none, second, 1}, {none, none, 0}};
  for (const Order& o : orders) EXPECT_EQ(d.CompareBookmarks(o.a, o.b), o.result);
  d.GotoBookmark(second);
  EXPECT_EQ(d.FieldByName("ID").AsInteger(), 2);
  // With an argument RecNo moves to that record; without one it reports the current number.
  d.RecNo(3);
  EXPECT_EQ(d.FieldByName("ID").AsInteger(), 3);

  // The names are n1 to n3. "N2" matches only when case is ignored, and "n" as a partial key finds
  // the first of the three. The field name itself may be in any case. A text such as "3" is
  // converted for ID, while "x" and Null simply match nothing and raise no error.
  struct Case {
    const char* key;
    rtl::Variant value;
    ds::TLocateOptions options;
    int id;  // 0: not found
  } cases[] = {{"NAME", "N2", {}, 0},
               {"NAME", "N2", {ds::loCaseInsensitive}, 2},
               {"name", "n", {ds::loPartialKey}, 1},
               {"ID", 3, {}, 3},
               {"ID", "3", {}, 3},
               {"ID", "x", {}, 0},
               {"ID", rtl::Variant::Null(), {}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Starting from row 1 makes a failed Locate visible: it must leave the dataset there.
    d.First();
    EXPECT_EQ(d.Locate(c.key, {c.value}, c.options), c.id != 0);
    EXPECT_EQ(d.FieldByName("ID").AsInteger(), c.id != 0 ? c.id : 1);
  }
  d.First();
  EXPECT_EQ(d.Lookup("ID", {rtl::Variant(3)}, "NAME").AsString(), "n3");
  // No match gives Null, not an error.
  EXPECT_TRUE(d.Lookup("ID", {rtl::Variant(9)}, "NAME").IsNull());
  EXPECT_EQ(d.FieldByName("ID").AsInteger(), 1);  // Lookup does not move

  d.Delete();
  EXPECT_FALSE(d.BookmarkValid(ds::TBookmark{}));
  // The deletion of row 1 moved this record up by one, yet its bookmark still holds, so a bookmark
  // is more than a row number.
  EXPECT_TRUE(d.BookmarkValid(second));
}

TEST(DataSetSequence, FilterRecordAndForEachRecord) {
  ds::TMemDataSet d;
  dstest::FillIdName(d, 5);
  // Accepts odd IDs, so 1, 3 and 5 remain of the five rows.
  d.OnFilterRecord = [](ds::TDataSet& ds, bool& accept) { accept = ds.FieldByName("ID").AsInteger() % 2 == 1; };
  d.Filtered(true);
  EXPECT_EQ(d.RecordCount(), 3);
  d.Next();
  // Taken on ID 3, the middle of the filtered rows, so that a walk which failed to return would be
  // noticed.
  ds::TBookmark here = d.GetBookmark();
  std::vector<int> seen;
  ds::ForEachRecord(d, [&](ds::TDataSet& x) { seen.push_back(x.FieldByName("ID").AsInteger()); });
  EXPECT_EQ(seen, (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(d.GetBookmark(), here);
  EXPECT_FALSE(d.ControlsDisabled());
  // An exception from the callback passes through, but the position and the enabled controls must
  // be restored first.
  EXPECT_THROW(ds::ForEachRecord(d, [](ds::TDataSet&) { throw ds::EDatabaseError("x"); }), ds::EDatabaseError);
  EXPECT_FALSE(d.ControlsDisabled());
  EXPECT_EQ(d.GetBookmark(), here);

  d.Filtered(false);
  d.OnFilterRecord = [](ds::TDataSet& ds, bool& accept) { accept = ds.FieldByName("ID").AsInteger() >= 4; };
  // With Filtered off the handler hides nothing and serves as the search condition for FindFirst
  // and FindNext. The matches are 4 and 5, so the second FindNext fails and stays on 5.
  EXPECT_TRUE(d.FindFirst());
  EXPECT_EQ(d.FieldByName("ID").AsInteger(), 4);
  EXPECT_TRUE(d.FindNext());
  EXPECT_FALSE(d.FindNext());
  EXPECT_FALSE(d.Found());
  EXPECT_EQ(d.FieldByName("ID").AsInteger(), 5);
}

TEST(DataSetSequence, CalculatedFieldsAndInsertRecord) {
  ds::TMemDataSet d;
  d.FieldDefs().Add("ID", ds::ftInteger);
  // The fields are created here and tied to the dataset by name before Open. They are declared
  // after the dataset, so they are destroyed before it.
  ds::TField id(nullptr, ds::ftInteger);
  id.SetFieldName("ID");
  id.SetDataSet(&d);
  ds::TField twice(nullptr, ds::ftInteger);
  twice.SetFieldName("TWICE");
  twice.FieldKind = ds::fkCalculated;
  twice.SetDataSet(&d);
  d.OnCalcFields = [&](ds::TDataSet&) { twice.SetAsInteger(id.AsInteger() * 2); };
  d.Open();
  d.AppendRecord({rtl::Variant(2)});
  // Goes in front of the current record, so ID 1 becomes row 1 and ID 2 becomes row 2.
  d.InsertRecord({rtl::Variant(1)});
  EXPECT_EQ(d.RecNo(), 1);
  EXPECT_EQ(twice.AsInteger(), 2);
  d.Next();
  EXPECT_EQ(twice.AsInteger(), 4);
  d.Edit();
  id.SetAsInteger(5);
  // Setting ID to 5 runs OnCalcFields at once, before any Post. Cancel below recalculates from the
  // restored 2 and gives 4.
  EXPECT_EQ(twice.AsInteger(), 10);
  EXPECT_TRUE(d.Modified());
  d.Cancel();
  EXPECT_EQ(twice.AsInteger(), 4);
  // Without AutoCalcFields the values follow only when the record is read again.
  d.AutoCalcFields = false;
  d.Edit();
  id.SetAsInteger(6);
  EXPECT_EQ(twice.AsInteger(), 4);
  d.Post();
  // Post reads the record again, and that brings the value up to 6 * 2 = 12.
  EXPECT_EQ(twice.AsInteger(), 12);
}

}  // namespace

namespace {

// InternalEdit and InternalDelete fail `failures` times with a database error.
class FailingEditDelete : public ds::TMemDataSet {
 public:
  int failures = 0;
  // Counts the deletions that got past Fail(), not the attempts.
  int deletes = 0;

 protected:
  // Shared by both hooks. It runs before they do any work, so a failure leaves the record as it
  // was.
  void Fail() {
    if (failures > 0) {
      --failures;
      throw ds::EDatabaseError("gesperrt");
    }
  }
  void InternalEdit() override { Fail(); }
  void InternalDelete() override {
    Fail();
    ++deletes;
    TMemDataSet::InternalDelete();
  }
};

TEST(DataSetSequence, EditAndDeleteErrorEvents) {
  struct Case {
    bool remove;  // Delete, else Edit
    ds::TDataAction action;
    int failures;
    const char* thrown;
    ds::TDataSetState state;
    int records;
  } cases[] = {
      {false, ds::daFail, 1, "db", ds::dsBrowse, 2},
      {false, ds::daAbort, 1, "abort", ds::dsBrowse, 2},
      {false, ds::daRetry, 3, "", ds::dsEdit, 2},
      {true, ds::daFail, 1, "db", ds::dsBrowse, 2},
      {true, ds::daAbort, 1, "abort", ds::dsBrowse, 2},
      {true, ds::daRetry, 3, "", ds::dsBrowse, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.remove ? "Delete " : "Edit ") + std::to_string(c.action));
    FailingEditDelete d;
    dstest::FillIdName(d, 2);
    int calls = 0;
    // One handler serves both events, so `calls` counts whichever of them fires.
    auto handler = [&](ds::TDataSet&, const rtl::Exception& e, ds::TDataAction& a) {
      EXPECT_EQ(e.Message(), "gesperrt");
      ++calls;
      a = c.action;
    };
    d.OnEditError = handler;
    d.OnDeleteError = handler;
    d.failures = c.failures;
    std::string thrown;
    try {
      if (c.remove)
        d.Delete();
      else
        d.Edit();
    } catch (const ds::EAbort&) {
      thrown = "abort";
    } catch (const ds::EDatabaseError&) {
      thrown = "db";
    }
    EXPECT_EQ(thrown, c.thrown);
    // With daRetry the event runs once per failure, three times here, and the fourth attempt
    // succeeds. The other actions end the call after one event.
    EXPECT_EQ(calls, c.action == ds::daRetry ? c.failures : 1);
    EXPECT_EQ(d.State(), c.state);
    EXPECT_EQ(d.RecordCount(), c.records);
    EXPECT_EQ(d.deletes, c.remove && !*c.thrown ? 1 : 0);
    // After a failed delete or any edit, row 1 is still current. Once it is deleted, the record
    // with ID 2 takes its place.
    EXPECT_EQ(d.FieldByName("ID").AsInteger(), c.records == 2 ? 1 : 2);
  }
}

TEST(DataSetSequence, GotoBookmarkOfDeletedRecord) {
  ds::TMemDataSet d;
  d.SetName("Tab");
  dstest::FillIdName(d, 3);
  d.Next();
  ds::TBookmark second = d.GetBookmark();
  // Removes the record the bookmark refers to; the next one, ID 3, becomes current.
  d.Delete();
  EXPECT_EQ(d.FieldByName("ID").AsInteger(), 3);
  EXPECT_FALSE(d.BookmarkValid(second));
  try {
    d.GotoBookmark(second);
    FAIL() << "moved";
  } catch (const ds::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Tab: Datensatz nicht gefunden");
  }
  // The failed jump must not disturb the current record. The moves that follow check that
  // navigation still works from there.
  EXPECT_EQ(d.FieldByName("ID").AsInteger(), 3);
  d.Next();
  EXPECT_TRUE(d.Eof());
  d.First();
  EXPECT_EQ(d.FieldByName("ID").AsInteger(), 1);
}

}  // namespace

namespace {

TEST(DataSetSequence, FilterAndLookupSeeCalculatedFields) {
  ds::TMemDataSet d;
  d.FieldDefs().Add("ID", ds::ftInteger);
  ds::TField id(nullptr, ds::ftInteger);
  id.SetFieldName("ID");
  id.SetDataSet(&d);
  ds::TField square(nullptr, ds::ftInteger);
  square.SetFieldName("SQUARE");
  square.FieldKind = ds::fkCalculated;
  square.SetDataSet(&d);
  d.OnCalcFields = [&](ds::TDataSet&) { square.SetAsInteger(id.AsInteger() * id.AsInteger()); };
  d.Open();
  for (int i = 1; i <= 5; ++i) d.AppendRecord({rtl::Variant(i)});
  // The filter reads a calculated field, so OnCalcFields has to run for a row before the filter
  // judges it. Of the squares 1, 4, 9, 16 and 25, three are above 5, and the first of them belongs
  // to ID 3.
  d.OnFilterRecord = [&](ds::TDataSet&, bool& accept) { accept = square.AsInteger() > 5; };
  d.Filtered(true);
  EXPECT_EQ(d.RecordCount(), 3);
  EXPECT_EQ(id.AsInteger(), 3);
  // Lookup calculates SQUARE for row 4 as well, giving 16, while the current record stays on ID 3.
  EXPECT_EQ(d.Lookup("ID", {rtl::Variant(4)}, "SQUARE").AsInteger(), 16);
  EXPECT_EQ(square.AsInteger(), 9);  // the current record's value is untouched
}

}  // namespace

namespace {

TEST(DataSetSequence, FailedOpenClosesCursor) {
  LoggingDataSet d;
  d.FieldDefs().Add("ID", ds::ftInteger);
  // A string field on an integer definition makes Open fail after the cursor has been opened.
  ds::TField wrong(nullptr, ds::ftString, 5);
  wrong.SetFieldName("ID");
  wrong.SetDataSet(&d);
  EXPECT_THROW(d.Open(), ds::EDatabaseError);
  // InternalClose undoes InternalOpen. No record is read and AfterOpen is not fired.
  EXPECT_EQ(d.Take(), (V{"BeforeOpen", "InternalOpen", "InternalClose"}));
  EXPECT_EQ(d.State(), ds::dsInactive);
  // With the mismatched field detached, the same dataset opens normally, so the failed attempt has
  // left nothing behind.
  wrong.SetDataSet(nullptr);
  d.Open();
  EXPECT_EQ(d.Take(), (V{"BeforeOpen", "InternalOpen", "GetRecord(gmNext)=grEOF", "AfterOpen"}));
  EXPECT_TRUE(d.Bof());
  EXPECT_TRUE(d.Eof());
}

}  // namespace

namespace {

TEST(DataSetSequence, MemRowsKeptOnlyUnderTheSameDefinitions) {
  ds::TMemDataSet d;
  d.FieldDefs().Add("V", ds::ftInteger);
  d.Open();
  d.AppendRecord({rtl::Variant(-1)});
  // Closing alone keeps the rows, as the count of 1 after reopening shows.
  d.Close();
  d.Open();
  EXPECT_EQ(d.RecordCount(), 1);
  d.Close();
  d.FieldDefs().Clear();
  d.FieldDefs().Add("V", ds::ftDate);  // same size, other kind
  d.Open();
  // The row is dropped because the bytes of the integer -1 would otherwise be read as a date.
  EXPECT_EQ(d.RecordCount(), 0);
  EXPECT_TRUE(d.FieldByName("V").IsNull());
}

}  // namespace
