// TDataSource and TDataLink: the order in which links and source events see
// a dataset's work, what gets through while controls are disabled, a
// master-detail link between two TMemDataSets, refused circular links and
// destruction of dataset, source, link and field in every order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataset/data_link.h"
#include "logging_dataset.h"

namespace {

using V = std::vector<std::string>;

// A link that records every notification as "<name>.<what>".
class LogLink : public ds::TDataLink {
 public:
  // The log is held by reference and must outlive the link. Links and source events write to the
  // same log, which is what makes their relative order visible.
  LogLink(std::string name, V& log) : name_(std::move(name)), log_(log) {}
  // Written to the field on UpdateData (as an edit control would).
  std::function<void()> pending;

 protected:
  void ActiveChanged() override { Add("ActiveChanged"); }
  void CheckBrowseMode() override { Add("CheckBrowseMode"); }
  void DataSetChanged() override { Add("DataSetChanged"); }
  void DataSetScrolled(int distance) override { Add("DataSetScrolled(" + std::to_string(distance) + ")"); }
  // Editing() is asked at the moment of the call, so the entry also proves that the link's state
  // has changed before it is told.
  void EditingChanged() override { Add(std::string("EditingChanged(") + (Editing() ? "on" : "off") + ")"); }
  void LayoutChanged() override { Add("LayoutChanged"); }
  // A null field means the record as a whole and is logged as "nil".
  void RecordChanged(ds::TField* f) override { Add("RecordChanged(" + (f ? f->FieldName() : "nil") + ")"); }
  void UpdateData() override {
    // Logged before the write, so that this entry stands ahead of the notifications the write
    // causes.
    Add("UpdateData");
    if (pending) {
      // The function is taken out and cleared before it runs, so it writes once even if UpdateData
      // is entered again. The explicit nullptr is needed because a moved-from std::function has no
      // defined content.
      auto write = std::move(pending);
      pending = nullptr;
      write();
    }
  }

 private:
  void Add(const std::string& s) { log_.push_back(name_ + "." + s); }
  std::string name_;
  V& log_;
};

// The handlers keep a reference to the log, so it must live as long as the source can fire events.
void LogSource(ds::TDataSource& s, V& log) {
  s.OnStateChange = [&log](ds::TDataSource&) { log.push_back("src.StateChange"); };
  s.OnDataChange = [&log](ds::TDataSource&, ds::TField* f) {
    log.push_back("src.DataChange(" + (f ? f->FieldName() : "nil") + ")");
  };
  s.OnUpdateData = [&log](ds::TDataSource&) { log.push_back("src.UpdateData"); };
}

// Returns the entries since the last call and leaves the log empty, so that each comparison sees
// the notifications of one step.
V Take(V& log) {
  V out;
  out.swap(log);
  return out;
}

TEST(DataLinks, NotificationOrder) {
  V log;
  ds::TMemDataSet d;
  dstest::FillIdName(d, 2);
  // Closed before anything is attached: attaching then sends nothing, and Open becomes the first
  // step to be logged.
  d.Close();
  ds::TDataSource src;
  LogSource(src, log);
  src.SetDataSet(&d);
  LogLink a("A", log), b("B", log);
  a.SetDataSource(&src);
  b.SetDataSource(&src);
  EXPECT_TRUE(Take(log).empty());

  // The steps build on each other: the field change needs the Edit before it, and Post stores what
  // both left. Where links and source hear of the same change, the links come first, in the order
  // they were attached.
  struct Step {
    const char* name;
    std::function<void()> action;
    V expected;
  } steps[] = {
      {"Open", [&] { d.Open(); }, {"A.ActiveChanged", "B.ActiveChanged", "src.StateChange", "src.DataChange(nil)"}},
      {"Edit", [&] { d.Edit(); },
       {"A.CheckBrowseMode", "B.CheckBrowseMode", "A.EditingChanged(on)", "B.EditingChanged(on)",
        "src.StateChange", "A.RecordChanged(nil)", "B.RecordChanged(nil)", "src.DataChange(nil)"}},
      {"field change", [&] { d.FieldByName("NAME").SetAsString("x"); },
       {"A.RecordChanged(NAME)", "B.RecordChanged(NAME)", "src.DataChange(NAME)"}},
      // A's pending value is written during Post; A itself is not told of it.
      {"Post",
       [&] {
         // The write falls in the middle of the UpdateData round, so B hears RecordChanged(ID)
         // before its own turn at UpdateData.
         a.pending = [&] { d.FieldByName("ID").SetAsInteger(10); };
         d.Post();
       },
       {"A.UpdateData", "B.RecordChanged(ID)", "src.DataChange(ID)", "B.UpdateData", "src.UpdateData",
        "A.CheckBrowseMode", "B.CheckBrowseMode", "A.EditingChanged(off)", "B.EditingChanged(off)",
        "src.StateChange", "A.DataSetChanged", "B.DataSetChanged", "src.DataChange(nil)"}},
      {"Next", [&] { d.Next(); },
       {"A.CheckBrowseMode", "B.CheckBrowseMode", "A.DataSetScrolled(1)", "B.DataSetScrolled(1)",
        "src.DataChange(nil)"}},
      {"Next at the end", [&] { d.Next(); }, {"A.CheckBrowseMode", "B.CheckBrowseMode"}},
      {"First", [&] { d.First(); },
       {"A.CheckBrowseMode", "B.CheckBrowseMode", "A.DataSetChanged", "B.DataSetChanged", "src.DataChange(nil)"}},
      {"Close", [&] { d.Close(); }, {"A.ActiveChanged", "B.ActiveChanged", "src.StateChange"}},
  };
  // With two rows the first Next scrolls by 1. The second finds no row, so the links are asked to
  // check browse mode but see no scroll.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.action();
    EXPECT_EQ(Take(log), s.expected);
  }
  // Reopening shows that Post stored both the "x" set directly and the 10 that A wrote during
  // Post.
  d.Open();
  EXPECT_EQ(d.FieldByName("ID").AsInteger(), 10);
  EXPECT_EQ(d.FieldByName("NAME").AsString(), "x");
}

TEST(DataLinks, DisabledControlsSeeOnlyBrowseChecksThenOneChange) {
  struct Case {
    const char* name;
    std::function<void(ds::TDataSet&)> work;
    V during;  // what the link saw while disabled
    V after;   // what the last EnableControls sent
  } cases[] = {
      {"navigate and post",
       [](ds::TDataSet& d) {
         // Next and Edit give one CheckBrowseMode each, Post gives UpdateData and a check, Last
         // and First one check each: six entries.
         d.Next();
         d.Edit();
         d.FieldByName("NAME").SetAsString("y");
         d.Post();
         d.Last();
         d.First();
       },
       {"A.CheckBrowseMode", "A.CheckBrowseMode", "A.UpdateData", "A.CheckBrowseMode", "A.CheckBrowseMode",
        "A.CheckBrowseMode"},
       {"A.DataSetChanged"}},
      {"left in edit state",
       [](ds::TDataSet& d) {
         // The edit begun while disabled is reported afterwards, with EditingChanged(on) ahead of
         // the one DataSetChanged.
         d.Next();
         d.Edit();
       },
       {"A.CheckBrowseMode", "A.CheckBrowseMode"},
       {"A.EditingChanged(on)", "A.DataSetChanged"}},
      {"nothing done", [](ds::TDataSet&) {}, {}, {"A.DataSetChanged"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    V log;
    ds::TMemDataSet d;
    dstest::FillIdName(d, 3);
    ds::TDataSource src;
    src.SetDataSet(&d);
    LogLink a("A", log);
    a.SetDataSource(&src);
    // Throws away what attaching to an open dataset has logged.
    Take(log);
    // Disabling is counted. After two calls the first EnableControls brings the count from 2 to 1
    // and sends nothing; the second reaches 0 and sends the summary.
    d.DisableControls();
    d.DisableControls();
    c.work(d);
    d.EnableControls();
    EXPECT_TRUE(d.ControlsDisabled());
    EXPECT_EQ(Take(log), c.during);
    d.EnableControls();
    EXPECT_FALSE(d.ControlsDisabled());
    EXPECT_EQ(Take(log), c.after);
    d.EnableControls();  // unbalanced: nothing more
    EXPECT_TRUE(log.empty());
  }
}

TEST(DataLinks, SourceEnabledAndAutoEdit) {
  V log;
  ds::TMemDataSet d;
  dstest::FillIdName(d, 1);
  ds::TDataSource src;
  src.SetDataSet(&d);
  LogLink a("A", log);
  a.SetDataSource(&src);
  EXPECT_TRUE(a.Active());
  Take(log);
  // A disabled source makes its links inactive although the dataset stays open.
  src.SetEnabled(false);
  EXPECT_FALSE(a.Active());
  // Even a Next that finds no row sends CheckBrowseMode to an active link, so the single
  // ActiveChanged below shows that the link is cut off.
  d.Next();
  EXPECT_EQ(Take(log), V{"A.ActiveChanged"});
  src.SetEnabled(true);
  EXPECT_TRUE(a.Active());

  src.AutoEdit = false;
  // The link refuses by returning false and leaves the dataset in browse state; no exception is
  // raised.
  EXPECT_FALSE(a.Edit());
  EXPECT_EQ(d.State(), ds::dsBrowse);
  src.AutoEdit = true;
  a.ReadOnly = true;
  EXPECT_FALSE(a.Edit());
  a.ReadOnly = false;
  EXPECT_TRUE(a.Edit());
  EXPECT_EQ(d.State(), ds::dsEdit);
  d.ReadOnly = true;  // a dataset that cannot be changed: the link does not edit
  // The dataset is still in dsEdit from the step before and has to leave it, or the next Edit
  // would not be a new attempt.
  d.Cancel();
  // Here the refusal comes from the dataset and not from the link, so it arrives as an exception
  // instead of false.
  EXPECT_THROW(a.Edit(), ds::EDatabaseError);
  EXPECT_FALSE(a.Editing());
}

// --- master-detail --------------------------------------------------------

// Keeps the detail dataset on the rows of the master's current ID.
class DetailLink : public ds::TDetailDataLink {
 public:
  explicit DetailLink(ds::TDataSet& detail) : detail_(detail) {}
  ds::TDataSet* GetDetailDataSet() override { return &detail_; }
  // Counts the Sync calls, including those made while the detail is closed.
  int syncs = 0;

 protected:
  void ActiveChanged() override { Sync(); }
  void DataSetChanged() override { Sync(); }
  // Changes to other fields leave the detail where it is. Edit sends RecordChanged with a null
  // field, so that has to be ruled out before the name is read.
  void RecordChanged(ds::TField* field) override {
    if (field != nullptr && field->FieldName() == "ID") Sync();
  }

 private:
  // Going to the first record is enough to change the rows shown, because the filter of
  // DetailDataSet compares with the master's current ID whenever it runs.
  void Sync() {
    ++syncs;
    if (detail_.Active()) detail_.First();
  }
  ds::TDataSet& detail_;
};

// An in-memory detail whose filter lets through the rows of the current master record. The master
// is looked up through `link` at each filter call, so no key is stored that could become stale.
class DetailDataSet : public ds::TMemDataSet {
 public:
  DetailDataSet() {
    // Without a master, or with a closed or empty one, no row is accepted. The conditions are
    // tested from left to right, so ID is read only when the master has a current record.
    OnFilterRecord = [this](ds::TDataSet& self, bool& accept) {
      ds::TDataSet* master = link.DataSet();
      accept = master != nullptr && master->Active() && !master->IsEmpty() &&
               self.FieldByName("MASTER").AsInteger() == master->FieldByName("ID").AsInteger();
    };
    Filtered(true);
  }
  ds::TDataSource* GetMasterSource() override { return link.DataSource(); }
  // Built before the constructor body runs, so the filter set there can refer to it. The link
  // merely binds the reference to *this.
  DetailLink link{*this};

 protected:
  // A new detail record takes the master's key before OnNewRecord runs.
  void DoOnNewRecord() override {
    // The copied key keeps the new row inside the filter: appended under master 2, it gets MASTER
    // 2 and appears beside "c". An empty master has no key to give.
    if (link.Active() && !link.DataSet()->IsEmpty())
      FieldByName("MASTER").SetAsInteger(link.DataSet()->FieldByName("ID").AsInteger());
    TMemDataSet::DoOnNewRecord();
  }
};

// Sees the dataset through its filter, so for a detail it returns the rows of the current master.
std::vector<std::string> Texts(ds::TDataSet& d) {
  std::vector<std::string> out;
  ds::ForEachRecord(d, [&](ds::TDataSet& x) { out.push_back(x.FieldByName("TEXT").AsString()); });
  return out;
}

TEST(DataLinks, MasterDetail) {
  ds::TMemDataSet master;
  dstest::FillIdName(master, 3);
  ds::TDataSource masterSrc;
  masterSrc.SetDataSet(&master);
  DetailDataSet detail;
  detail.FieldDefs().Add("MASTER", ds::ftInteger);
  detail.FieldDefs().Add("TEXT", ds::ftString, 10);
  detail.Open();
  detail.link.SetDataSource(&masterSrc);
  // Master 3 gets no detail row, and key 4 has no master yet. The later steps use both gaps.
  for (auto [m, t] : {std::pair{1, "a"}, {1, "b"}, {2, "c"}, {4, "d"}})
    detail.AppendRecord({rtl::Variant(m), rtl::Variant(t)});
  detail.First();

  using T = std::vector<std::string>;
  EXPECT_EQ(Texts(detail), (T{"a", "b"}));
  EXPECT_EQ(detail.RecordCount(), 2);
  master.Next();
  // No call has been made on the detail: the master's move alone has put it on "c".
  EXPECT_EQ(detail.FieldByName("TEXT").AsString(), "c");
  EXPECT_EQ(Texts(detail), (T{"c"}));
  master.Next();
  EXPECT_TRUE(detail.IsEmpty());
  // Changing the master's key moves the detail at once; Cancel moves it back.
  master.Edit();
  // This works before Post because the filter reads the ID being edited, which already is 4.
  master.FieldByName("ID").SetAsInteger(4);
  EXPECT_EQ(Texts(detail), (T{"d"}));
  master.Cancel();
  EXPECT_TRUE(detail.IsEmpty());
  // Walking the master with controls disabled: the detail follows once, afterwards.
  int syncs = detail.link.syncs;
  int masterRows = 0;
  ds::ForEachRecord(master, [&](ds::TDataSet&) { ++masterRows; });
  EXPECT_EQ(masterRows, 3);
  // Three rows are visited but Sync runs once: scrolling is held back while controls are disabled,
  // and one DataSetChanged follows at the end.
  EXPECT_EQ(detail.link.syncs, syncs + 1);
  // The walk has put the master back on ID 3, which has no details.
  EXPECT_TRUE(detail.IsEmpty());
  // Closing reaches the detail through ActiveChanged, and a closed master accepts no row.
  master.Close();
  EXPECT_TRUE(detail.IsEmpty());
  master.Open();
  EXPECT_EQ(Texts(detail), (T{"a", "b"}));
  // A new detail record belongs to the current master record.
  master.Next();
  std::string seen;
  detail.OnNewRecord = [&](ds::TDataSet& x) { seen = x.FieldByName("MASTER").AsString(); };
  detail.Append();
  detail.FieldByName("TEXT").SetAsString("e");
  detail.Post();
  EXPECT_EQ(seen, "2");
  EXPECT_EQ(Texts(detail), (T{"c", "e"}));
}

TEST(DataLinks, CircularLinksRefused) {
  // The umlauts are the single bytes \xE4 and \xFC. The literals are split after them because a
  // hex escape takes in any hex digits that follow.
  const std::string circular = "Zirkul\xE4" "re Datenverkn\xFC" "pfungen sind nicht erlaubt";
  // None of these is opened: cycles are refused on the links alone.
  DetailDataSet master, detail, grandchild;
  // The refusal is prefixed with the name of the component that reports it. The detail stays
  // unnamed, so its message comes without a prefix.
  master.SetName("Kopf");
  ds::TDataSource masterSrc, detailSrc;
  masterSrc.SetName("KopfQuelle");
  masterSrc.SetDataSet(&master);
  detailSrc.SetDataSet(&detail);
  detail.link.SetDataSource(&masterSrc);
  grandchild.link.SetDataSource(&detailSrc);

  auto error = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const ds::EDatabaseError& e) {
      return e.Message();
    }
    return std::string("no error");
  };
  // master -> detail -> master
  EXPECT_EQ(error([&] { master.link.SetDataSource(&detailSrc); }), "Kopf: " + circular);
  // a dataset as its own master
  EXPECT_EQ(error([&] { detail.link.SetDataSource(&detailSrc); }), circular);
  // the master's source pointed at its own detail
  EXPECT_EQ(error([&] { masterSrc.SetDataSet(&detail); }), "KopfQuelle: " + circular);
  // The search must go beyond the direct detail: grandchild depends on detail, which in turn
  // depends on masterSrc.
  EXPECT_EQ(error([&] { masterSrc.SetDataSet(&grandchild); }), "KopfQuelle: " + circular);
  // Nothing changed by the refusals; an acyclic change is taken.
  EXPECT_EQ(masterSrc.DataSet(), &master);
  EXPECT_EQ(master.link.DataSource(), nullptr);
  EXPECT_EQ(detail.link.DataSource(), &masterSrc);
  // Two details on one source form no cycle.
  EXPECT_EQ(error([&] { grandchild.link.SetDataSource(&masterSrc); }), "no error");
}

// --- destruction in any order -----------------------------------------------

TEST(DataLinks, DestructionInAnyOrder) {
  // Sorted at the start, so next_permutation runs through the 5! = 120 orders before it returns
  // false.
  std::array<int, 5> order{0, 1, 2, 3, 4};  // dataset, source, link, field, detail link
  do {
    V log;
    auto d = std::make_unique<ds::TMemDataSet>();
    d->FieldDefs().Add("ID", ds::ftInteger);
    // Created without an owner and held here, so that the field can go before or after its
    // dataset.
    auto field = std::make_unique<ds::TField>(nullptr, ds::ftInteger);
    field->SetFieldName("ID");
    field->SetDataSet(d.get());
    d->Open();
    d->AppendRecord({rtl::Variant(1)});
    auto src = std::make_unique<ds::TDataSource>();
    src->SetDataSet(d.get());
    auto link = std::make_unique<LogLink>("A", log);
    link->SetDataSource(src.get());
    // Declared before the detail link that refers to it, so it is destroyed later. It stays
    // closed, so Sync does no more than count.
    ds::TMemDataSet other;
    auto detail = std::make_unique<DetailLink>(other);
    detail->SetDataSource(src.get());
    // Leaves a changed record unposted, so the first object is destroyed in the middle of an edit.
    d->Edit();
    field->SetAsInteger(2);

    for (int victim : order) {
      switch (victim) {
        case 0: d.reset(); break;
        case 1: src.reset(); break;
        case 2: link.reset(); break;
        case 3: field.reset(); break;
        case 4: detail.reset(); break;
      }
      // Every survivor answers without touching what is gone.
      if (d) {
        d->Next();
        d->Fields().Count();
      }
      if (src) {
        // d.get() is null once the dataset is gone, so this also checks that the source has let go
        // of it.
        EXPECT_EQ(src->DataSet(), d.get());
      }
      if (link) {
        EXPECT_EQ(link->DataSet(), src ? src->DataSet() : nullptr);
      }
      if (detail) {
        EXPECT_EQ(detail->DataSource(), src.get());
      }
      if (field) {
        EXPECT_EQ(field->DataSet(), d.get());
        if (!d) {
          // The field itself survives, but its value lived with the dataset, so reading it is an
          // error.
          EXPECT_THROW(field->AsInteger(), ds::EDatabaseError);
        }
      }
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

}  // namespace
