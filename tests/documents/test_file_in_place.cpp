// How a data file built under its temporary name takes its place: the close checked, the file
// read back as its kind, then renamed over the target, or kept beside it when it cannot take
// the name, the file that was there left byte for byte.
#include "FileInPlace.h"
#include "CfbBatch.h"
#include "CfbFile.h"
#include "DiskFullFrom.h"
#include "MStorage.h"
#include "Storage.h"
#include "Stream.h"
#include "TestHome.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <optional>

namespace {

QByteArray InPlaceBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class FileInPlaceTest : public ::testing::Test {
protected:
    QString Target() const { return home.Path() + QStringLiteral("/set.evq"); }
    QString Temp() const { return Target() + QStringLiteral(".data"); }
    QString Kept() const { return home.Path() + QStringLiteral("/set (kept 1).evq"); }

    // A data file under the temporary name as the documents make one (with its summary), left
    // open: Information/Measurement says measurement.
    std::shared_ptr<Cfb::File> Build(const QString& measurement) {
        bool created = true;
        root = MStorage::CreateStorageFile(Temp(), created, true);
        EXPECT_TRUE(created);
        root->CreateStorage(QStringLiteral("Information"))->CreateStream(QStringLiteral("Measurement"))->WriteData(measurement);
        root->CreateStream(QStringLiteral("Version"))->WriteData(QStringLiteral("version 1.0"));
        std::shared_ptr<Cfb::File> file = root->PlatformStorage()->File;
        return file;
    }
    void WriteEarlier() {
        QFile f(Target());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("the file that was there");
    }
    FileInPlace::Rules Rules() const {
        FileInPlace::Rules r;
        r.Extension = QStringLiteral(".evq");
        r.Kind = FileInPlace::MeasurementIs(QStringLiteral("TRES2"));
        return r;
    }

    TestHome home;
    std::shared_ptr<Storage> root;
};

TEST_F(FileInPlaceTest, AWholeFileOfItsKindTakesTheNameOnlyAfterItsClose) {
    WriteEarlier();
    std::shared_ptr<Cfb::File> file = Build(QStringLiteral("TRES2"));
    root.reset();
    FileInPlace::Rules rules = Rules();
    bool ran = false;
    rules.OnClosed = [&] {
        ran = true;
        // Closed and read back, not yet in place.
        EXPECT_EQ(InPlaceBytes(Target()), QByteArray("the file that was there"));
        EXPECT_TRUE(QFileInfo::exists(Temp()));
    };
    const FileInPlace::Result r = FileInPlace::PutInPlace(std::move(file), Temp(), Target(), rules, QStringLiteral("test"));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(r.InPlace());
    EXPECT_EQ(r.At, Target());
    EXPECT_FALSE(QFileInfo::exists(Temp()));
    EXPECT_TRUE(FileInPlace::ReadBack(Target(), rules.Kind).isEmpty());
}

// Each way a file cannot take its name: the file that was there stays byte for byte, the new one
// is kept beside it under a name of its kind, and the words say why.
TEST_F(FileInPlaceTest, AFileThatCannotTakeItsNameIsKeptBesideIt) {
    struct Case {
        const char* Name;
        QString Measurement;
        bool CloseFault;                          // the close's own writes find the disk full
        std::function<void(Cfb::File&)> Before;   // what happens to the file before it is let go
        const char* Words;
    };
    const Case cases[] = {
        {"the close's own writes refused", QStringLiteral("TRES2"), true, nullptr, "its last writes did not reach the disk ("},
        {"another kind of file", QStringLiteral("MicroScan1"), false, nullptr, "the file written is damaged"},
        {"damaged on disk", QStringLiteral("TRES2"), false,
         [this](Cfb::File& f) {
             f.Close();
             QFile::resize(Temp(), 700);
         },
         "the file written is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Kept());
        WriteEarlier();
        std::shared_ptr<Cfb::File> file = Build(c.Measurement);
        std::optional<DiskFullFrom> full;
        std::optional<Cfb::Batch> open;
        if (c.CloseFault) {
            full.emplace(QFileInfo(Temp()).size());
            ASSERT_TRUE(full->Set());
            // A unit still open when the file is let go: the close writes it, and finds no room.
            open.emplace(*file);
            ASSERT_GT(root->CreateStream(QStringLiteral("Pending"))->WriteData(QVariant(QString(20000, QLatin1Char('p')))), 0);
        }
        if (c.Before) c.Before(*file);
        FileInPlace::Rules rules = Rules();
        // A told write does not excuse a fault of the close's own.
        rules.BrokenByToldWrite = true;
        root.reset();
        const FileInPlace::Result r = FileInPlace::PutInPlace(file, Temp(), Target(), rules, QStringLiteral("test"));
        full.reset();
        open.reset();
        file.reset();
        EXPECT_TRUE(r.Refused());
        EXPECT_EQ(r.Fault.Code != Cfb::Error::None, c.CloseFault);
        EXPECT_FALSE(r.InPlace());
        EXPECT_EQ(r.At, Kept());
        EXPECT_EQ(InPlaceBytes(Target()), QByteArray("the file that was there"));
        EXPECT_TRUE(QFileInfo::exists(Kept()));
        EXPECT_FALSE(QFileInfo::exists(Temp()));
        EXPECT_TRUE(FileInPlace::Trouble(r, Target(), QStringLiteral("a TRES file")).startsWith(QString::fromLatin1(c.Words)))
            << FileInPlace::Trouble(r, Target(), QStringLiteral("a TRES file")).toStdString();
        EXPECT_TRUE(FileInPlace::ScanBoxText(r, Target(), QStringLiteral("TRES measurement"), QStringLiteral("a TRES file"),
                                             LeftoverFile::OpenedBy::FileOpen)
                        .endsWith(QStringLiteral("The file that was there stays as it was; the scan written is kept as ") + Kept() +
                                  QStringLiteral(", where File > Open finds it.")));
    }
}

// A close that reports only the write its writer already told of (the engine's Broken after a
// failed unit) met no fault of its own: the file holds what it claims and takes its name. The
// same report without that word from the writer keeps it aside.
TEST_F(FileInPlaceTest, OnlyAToldWriteLetsABrokenFileTakeItsName) {
    for (const bool told : {true, false}) {
        SCOPED_TRACE(told ? "told" : "not told");
        QFile::remove(Kept());
        QFile::remove(Target());
        std::shared_ptr<Cfb::File> file = Build(QStringLiteral("TRES2"));
        {
            std::optional<DiskFullFrom> full;
            full.emplace(QFileInfo(Temp()).size());
            ASSERT_TRUE(full->Set());
            Cfb::Batch unit(*file);
            Cfb::Storage top = file->Root();
            Cfb::Stream s;
            ASSERT_TRUE(top.CreateStream(u"Big", s));
            const QByteArray big(200000, 'b');
            s.Write(0, big.constData(), size_t(big.size()));
            s.Close();
            EXPECT_FALSE(unit.End());
        }
        FileInPlace::Rules rules = Rules();
        rules.BrokenByToldWrite = told;
        root.reset();
        const FileInPlace::Result r = FileInPlace::PutInPlace(file, Temp(), Target(), rules, QStringLiteral("test"));
        EXPECT_EQ(r.Fault.Code, Cfb::Error::Broken);
        EXPECT_EQ(r.InPlace(), told);
        EXPECT_EQ(r.At, told ? Target() : Kept());
        EXPECT_TRUE(QFileInfo::exists(r.At));
    }
}

// A rename that fails (a folder stands at the target) keeps the whole file beside it; the words
// are those of the rename, not of a damaged file.
TEST_F(FileInPlaceTest, ARenameThatFailsKeepsTheWholeFileBesideTheTarget) {
    ASSERT_TRUE(QDir().mkpath(Target() + QStringLiteral("/inside")));
    std::shared_ptr<Cfb::File> file = Build(QStringLiteral("TRES2"));
    root.reset();
    const FileInPlace::Result r = FileInPlace::PutInPlace(file, Temp(), Target(), Rules(), QStringLiteral("test"));
    EXPECT_FALSE(r.Refused());
    EXPECT_NE(r.RenameError, 0);
    EXPECT_EQ(r.At, Kept());
    EXPECT_TRUE(FileInPlace::ReadBack(Kept(), Rules().Kind).isEmpty());
    EXPECT_EQ(FileInPlace::ScanBoxText(r, Target(), QStringLiteral("TRES measurement"), QStringLiteral("a TRES file"),
                                       LeftoverFile::OpenedBy::FileOpen),
              QStringLiteral("The TRES measurement could not be saved as ") + Target() +
                  QStringLiteral(" (it is a folder, not a file). It is kept as ") + Kept() + QStringLiteral(", where File > Open finds it."));
}

} // namespace
