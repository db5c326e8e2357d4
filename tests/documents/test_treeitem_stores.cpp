// The item's three stores (plain memory, coded memory, working-store stream, coded or not): a
// curve goes in and comes back whole in every store and through every switch between them;
// the working store's questions, failures and stream life are checked against the file.
#include "CurvesTestSupport.h"
#include "Storage.h"
#include "Stream.h"

using namespace CurvesTest;

namespace {
struct StoreCase {
    const char* name;
    bool disk, compress;
};
const StoreCase kStores[] = {
    {"plain memory", false, false},
    {"coded memory", false, true},
    {"stream", true, false},
    {"coded stream", true, true},
};

class TreeItemStores : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        WorkingStore::InitDiskStore();
    }
    static bool HasStream(const QString& name) {
        auto ds = WorkingStore::DiskStore();
        if (!ds) return false;
        return ds->OpenStream(name) != nullptr;
    }
    static quint64 StreamSize(const QString& name) {
        auto s = WorkingStore::DiskStore()->OpenStream(name);
        return s ? s->Stat().Record().cbSize : 0;
    }
};
}

TEST_F(TreeItemStores, EveryStoreKeepsTheCurve) {
    for (const StoreCase& c : kStores) {
        SCOPED_TRACE(c.name);
        Settings(c.disk, c.compress);
        CTreeItem item;
        item.SetPlotIndex(3);
        ASSERT_EQ(item.UseDiskStore(), c.disk);
        // New: a zero curve of card size, and nothing in the working store yet.
        EXPECT_EQ(item.Data(), Zeros(4096));
        EXPECT_FALSE(HasStream("3"));

        const VbArray<float> curve = Ramp(4096, 1.5f);
        item.SetData(curve);
        EXPECT_EQ(item.Data(), curve);
        EXPECT_EQ(HasStream("3"), c.disk);
        EXPECT_EQ(item.DataElement(200), curve(200));

        item.SetDataElement(200, 1234.5f);
        VbArray<float> changed = curve;
        changed(200) = 1234.5f;
        EXPECT_EQ(item.Data(), changed);

        // Outside the curve: error 9 to the caller, nothing changed.
        try {
            item.SetDataElement(4097, 1.0f);
            ADD_FAILURE() << "no error";
        } catch (const AppError& e) {
            EXPECT_EQ(e.Number, 9);
        }
        EXPECT_EQ(item.Data(), changed);

        item.Reset();
        EXPECT_EQ(item.Data(), Zeros(4096));
        EXPECT_EQ(WarningCount(), 0);
    }
}

TEST_F(TreeItemStores, SwitchingStoresNeverLosesTheCurve) {
    // Each store to each other one, through UseDiskStore and Compress, with and without a
    // curve already written.
    for (const StoreCase& from : kStores) {
        for (const StoreCase& to : kStores) {
            SCOPED_TRACE(std::string(from.name) + " -> " + to.name);
            Settings(from.disk, from.compress);
            CTreeItem item;
            item.SetPlotIndex(7);
            const VbArray<float> curve = Ramp(4096, 0.25f);
            item.SetData(curve);
            item.SetUseDiskStore(to.disk);
            item.SetCompress(to.compress);
            EXPECT_EQ(item.UseDiskStore(), to.disk);
            EXPECT_EQ(item.Compress(), to.compress);
            EXPECT_EQ(item.Data(), curve);
            // Leaving the working store takes the stream with it.
            EXPECT_EQ(HasStream("7"), to.disk);
        }
    }
    EXPECT_EQ(WarningCount(), 0);
}

TEST_F(TreeItemStores, SettingTheStoreItAlreadyUsesChangesNothing) {
    Settings(true, true);
    CTreeItem item;
    item.SetPlotIndex(2);
    item.SetData(Ramp(4096));
    item.SetUseDiskStore(true);
    item.SetCompress(true);
    EXPECT_EQ(item.Data(), Ramp(4096));
}

TEST_F(TreeItemStores, ACurveFollowsItsItemToANewPlotIndex) {
    Settings(true, false);
    CTreeItem item;
    item.SetData(Ramp(4096));
    ASSERT_TRUE(HasStream("0"));
    item.SetPlotIndex(9);
    EXPECT_FALSE(HasStream("0"));
    EXPECT_EQ(item.Data(), Ramp(4096));

    // Declining to overwrite the stream already under the new name keeps both curves.
    Settings(true, false, false);
    CTreeItem other;
    other.SetPlotIndex(10);
    other.SetData(Ramp(4096, 5));
    auto third = std::make_unique<CTreeItem>();
    third->SetPlotIndex(11);
    third->SetData(Ramp(4096, 6));
    prompt.QueueMsgBox(Ui::No);
    third->SetPlotIndex(10);
    EXPECT_EQ(prompt.LastAsk().Text, "Overwrite data in the working storage file for index = 10?");
    EXPECT_FALSE(third->UseDiskStore());
    EXPECT_EQ(third->Data(), Ramp(4096, 6));
    EXPECT_EQ(other.Data(), Ramp(4096, 5));
    third.reset(); // a memory item: the shared name's stream stays
    EXPECT_EQ(other.Data(), Ramp(4096, 5));
}

TEST_F(TreeItemStores, OverwriteQuestionNoKeepsTheOldCurveYesReplacesIt) {
    Settings(true, false, false);
    CTreeItem item;
    item.SetPlotIndex(5);
    item.SetData(Ramp(4096)); // no stream yet: no question
    EXPECT_TRUE(prompt.Asks().empty());

    prompt.QueueMsgBox(Ui::No);
    item.SetData(Zeros(4096));
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, "Overwrite data in the working storage file for index = 5?");
    EXPECT_EQ(prompt.LastAsk().Title, "Data Overwrite");
    EXPECT_EQ(prompt.LastAsk().Style, Ui::YesNo | Ui::Question);
    EXPECT_EQ(item.Data(), Ramp(4096));

    // Yes: the stream is made afresh, so a shorter curve leaves no old bytes behind.
    prompt.QueueMsgBox(Ui::Yes);
    item.SetData(Curve({1, 2, 3}));
    EXPECT_EQ(item.Data(), Curve({1, 2, 3}));
    EXPECT_EQ(StreamSize("5"), 8u + 12u);

    // An item moving into the store that declines to overwrite keeps its own curve in memory.
    Settings(false, true, false);
    CTreeItem mover;
    mover.SetPlotIndex(5);
    mover.SetData(Ramp(4096, 4));
    prompt.QueueMsgBox(Ui::No);
    mover.SetUseDiskStore(true);
    EXPECT_FALSE(mover.UseDiskStore());
    EXPECT_EQ(mover.Data(), Ramp(4096, 4));
    EXPECT_EQ(item.Data(), Curve({1, 2, 3}));
}

TEST_F(TreeItemStores, AFailedWriteKeepsTheCurveInMemory) {
    Settings(true, true);
    WorkingStore::Release(); // no working store at all
    CTreeItem item;
    item.SetData(Ramp(4096));
    EXPECT_TRUE(Logged("CTreeItem.DataToDisk: Error: 91, Object variable or With block variable not set"));
    EXPECT_TRUE(Logged("CTreeItem.Data[Let]: working store not written, keeping data in memory"));
    EXPECT_FALSE(item.UseDiskStore());
    EXPECT_EQ(item.Data(), Ramp(4096));
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(TreeItemStores, ADamagedStreamIsAFailureNotZeros) {
    Settings(true, false);
    {
        auto s = WorkingStore::DiskStore()->CreateStream("6");
        s->WriteData(QVariant::fromValue(qint32(10)));
        s->WriteData(QVariant::fromValue(qint32(2))); // last index below first - 1
    }
    CTreeItem item;
    item.SetPlotIndex(6);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(item.Data().IsDimensioned());
    EXPECT_EQ(prompt.LastAsk().Text, "CTreeItem.Data [Get]: DataFromDisk failed.");
    EXPECT_EQ(prompt.LastAsk().Title, "Error");
    EXPECT_EQ(prompt.LastAsk().Style, Ui::Exclamation | Ui::OKOnly);
    EXPECT_GE(LogIndex("CTreeItem.DataFromDisk: Error: 9, Subscript out of range", ":Warning - "), 0);
    EXPECT_GE(LogIndex("CTreeItem.Data [Get]: DataFromDisk failed.", ":Warning - "), 0);

    prompt.QueueMsgBox(Ui::OK);
    EXPECT_EQ(item.DataElement(1), 0.0f);
    EXPECT_EQ(prompt.LastAsk().Text, "CTreeItem.DataElement [Get]: DataFromDisk failed.");

    // Switching such an item to memory would read back zeros; it stays in the store.
    item.SetData(Ramp(10)); // now readable
    {
        auto s = WorkingStore::DiskStore()->CreateStream("6");
        s->WriteData(QVariant::fromValue(qint32(10)));
        s->WriteData(QVariant::fromValue(qint32(2)));
    }
    item.SetUseDiskStore(false);
    EXPECT_TRUE(item.UseDiskStore());
}

TEST_F(TreeItemStores, TheStreamEndsWithItsLastItem) {
    Settings(true, true);
    // Plot index 0 is a name like any other.
    {
        CTreeItem item;
        item.SetData(Ramp(4096));
        EXPECT_TRUE(HasStream("0"));
    }
    EXPECT_FALSE(HasStream("0"));

    // Items of one plot index share one stream: each reads what the other wrote, and the
    // stream stays while one of them lives.
    auto a = std::make_unique<CTreeItem>();
    auto b = std::make_unique<CTreeItem>();
    a->SetPlotIndex(4);
    b->SetPlotIndex(4);
    a->SetData(Ramp(4096, 2));
    EXPECT_EQ(b->Data(), Ramp(4096, 2));
    EXPECT_EQ(CTreeItem::DiskStoreUsers(4), 2);
    a.reset();
    EXPECT_TRUE(HasStream("4"));
    EXPECT_EQ(b->Data(), Ramp(4096, 2));
    b.reset();
    EXPECT_FALSE(HasStream("4"));
    EXPECT_EQ(CTreeItem::DiskStoreUsers(4), 0);

    // A memory item leaves the store alone; an item outliving the store ends quietly.
    {
        CTreeItem keeper;
        keeper.SetPlotIndex(8);
        keeper.SetData(Ramp(16));
        Settings(false, true);
        { CTreeItem memory; memory.SetPlotIndex(8); }
        EXPECT_TRUE(HasStream("8"));
        WorkingStore::Release();
    }
}

TEST_F(TreeItemStores, TheStoreFollowsTheCardSizeAtCreationAndReset) {
    Settings(true, true);
    host.DataSize = 1024;
    CTreeItem item;
    item.SetPlotIndex(1);
    EXPECT_EQ(item.Data(), Zeros(1024));
    host.DataSize = 256;
    item.Reset();
    EXPECT_EQ(item.Data(), Zeros(256));
}

TEST_F(TreeItemStores, AnItemLeavingTheStoreWithNothingStoredReadsZeros) {
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "coded" : "plain");
        Settings(true, compress);
        host.DataSize = 4096;
        // Nothing written anywhere: zeros, of the card's size when read.
        CTreeItem fresh;
        fresh.SetUseDiskStore(false);
        fresh.SetPlotIndex(5);
        EXPECT_FALSE(fresh.UseDiskStore());
        EXPECT_EQ(fresh.Data(), Zeros(4096));
        host.DataSize = 1024;
        EXPECT_EQ(fresh.Data(), Zeros(1024));
        fresh.SetData(Ramp(1024));
        EXPECT_EQ(fresh.Data(), Ramp(1024));
        host.DataSize = 4096;

        // Another item's stream under the same plot index is this item's curve too: leaving
        // the store takes it along.
        CTreeItem writer;
        writer.SetPlotIndex(9);
        writer.SetData(Ramp(4096, 3));
        CTreeItem reader;
        reader.SetPlotIndex(9);
        reader.SetUseDiskStore(false);
        EXPECT_EQ(reader.Data(), Ramp(4096, 3));
    }
    EXPECT_EQ(WarningCount(), 0);
}
