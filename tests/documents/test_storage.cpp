// The storage layer: value and array encodings byte for byte, create-or-open, open-or-nothing,
// listing, and the file's lifetime.
#include "AppPaths.h"
#include "CfbFile.h"
#include "MStorage.h"
#include "Storage.h"
#include "Stream.h"
#include "TestHome.h"
#include "TestMain.h"
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using ByteVec = std::vector<uint8_t>;

// Reads the whole stream through its platform handle, starting at offset 0 rather than at the
// stream's current position. The buffer is sized from the handle's reported size, then cut to the
// bytes actually read, so a short read shows up as a shorter vector instead of trailing zeros.
ByteVec Content(Stream& s) {
    auto obj = s.PlatformStream();
    ByteVec b(static_cast<size_t>(obj->Handle->Size()));
    size_t got = 0;
    EXPECT_TRUE(obj->Handle->Read(0, b.data(), b.size(), &got).Ok());
    b.resize(got);
    return b;
}

// Replaces the stream's bytes by writing at offset 0. SetSize then cuts off any longer earlier
// content, which would otherwise trail after the new bytes. Position is reset to 0 so the next
// ReadData starts at the first byte given.
void SetContent(Stream& s, const ByteVec& b) {
    auto obj = s.PlatformStream();
    ASSERT_TRUE(obj->Handle->Write(0, b.data(), b.size()).Ok());
    ASSERT_TRUE(obj->Handle->SetSize(b.size()).Ok());
    obj->Position = 0;
}

// An unreadable or missing log reads as empty text, so tests can still compare a snapshot taken
// before an action with one taken after it.
QString LogText() {
    QFile f(AppPaths::LogFilePath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(f.readAll());
}

// Runs f and returns the AppError it throws. If nothing is thrown, the test is marked failed and
// an error numbered 0 is returned, so every caller's check on Number fails as well, whether it
// expects a specific number or any nonzero one.
template <typename F>
AppError StorageRaised(F&& f) {
    try {
        f();
    } catch (const AppError& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return AppError(0, {}, {});
}

class StorageTest : public ::testing::Test {
protected:
    // Each test starts from a newly created file at Path() holding an open stream "Data". Because
    // root and stream stay open, tests reset them when a step needs the element or the file
    // closed.
    void SetUp() override {
        bool created = true;
        root = MStorage::CreateStorageFile(Path(), created, true);
        ASSERT_TRUE(root && root->IsBound());
        ASSERT_TRUE(created);
        stream = root->CreateStream(QStringLiteral("Data"));
        ASSERT_TRUE(stream);
    }
    // The file name is fixed, so a test that opens Path() again refers to the same file that SetUp
    // created.
    QString Path() const { return home.Path() + QStringLiteral("/file.kvm"); }

    // Declared before root and stream, so it is constructed first and destroyed last, after the
    // storage objects on the file have been released.
    TestHome home;
    std::shared_ptr<Storage> root;
    std::shared_ptr<Stream> stream;
};

// ---- value encoding ------------------------------------------------------------------------

struct ValueCase {
    // Tests are named after this field; returned is WriteData's result, readType the type passed
    // to ReadData, bytes the complete stream content after the write.
    const char* name;
    QVariant value;
    ByteVec bytes;
    qint32 returned;
    qint32 readType;
    QVariant readBack; // invalid: ReadData gives an empty value
};

class ValueEncoding : public StorageTest, public ::testing::WithParamInterface<ValueCase> {};

// The metaType comparison makes the stored type part of the check, so a qint16 read back as a
// plain int would fail even though the two values compare equal.
TEST_P(ValueEncoding, WritesTheStoredBytesAndReadsThemBack) {
    const ValueCase& c = GetParam();
    EXPECT_EQ(stream->WriteData(c.value), c.returned);
    EXPECT_EQ(Content(*stream), c.bytes);
    stream->SSeek(0);
    const QVariant back = stream->ReadData(c.readType);
    EXPECT_EQ(back.metaType(), c.readBack.metaType());
    EXPECT_EQ(back, c.readBack);
}

// Day 0 at 06:00 is a quarter day, so it converts to the date value 0.25, the double whose last
// two little-endian bytes are D0 3F.
const QDateTime kSixAm(QDate(1899, 12, 30), QTime(6, 0));

// Traced cases: 70000 is 0x00011170, stored as 70 11 01 00. Currency 1.2345 is kept scaled by
// 10000 as 12345 = 0x3039. A string is a 4-byte count of UTF-16 units followed by the units, and
// WriteData returns only the text bytes, so "abc" writes 10 bytes but returns 6. The emoji is a
// surrogate pair, giving 4 units and 8 bytes. The last four cases write nothing or read back an
// empty value. The final lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Types, ValueEncoding, (::testing::Values(
    ValueCase{"Integer", QVariant::fromValue(qint16(-2)), {0xFE, 0xFF}, 2, vbInteger, QVariant::fromValue(qint16(-2))},
    ValueCase{"Long", QVariant(qint32(70000)), {0x70, 0x11, 0x01, 0x00}, 4, vbLong, QVariant(qint32(70000))},
    ValueCase{"Single", QVariant(1.5f), {0x00, 0x00, 0xC0, 0x3F}, 4, vbSingle, QVariant(1.5f)},
    ValueCase{"Double", QVariant(-2.0), {0, 0, 0, 0, 0, 0, 0x00, 0xC0}, 8, vbDouble, QVariant(-2.0)},
    ValueCase{"Currency", QVariant::fromValue(VbCurrency::FromDouble(1.2345)), {0x39, 0x30, 0, 0, 0, 0, 0, 0}, 8,
              vbCurrency, QVariant::fromValue(VbCurrency{12345})},
    ValueCase{"NegativeCurrency", QVariant::fromValue(VbCurrency::FromDouble(-0.0001)), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 8,
              vbCurrency, QVariant::fromValue(VbCurrency{-1})},
    ValueCase{"Date", QVariant::fromValue(VbDate{2.5}), {0, 0, 0, 0, 0, 0, 0x04, 0x40}, 8, vbDate, QVariant::fromValue(VbDate{2.5})},
    ValueCase{"DateTimeAsDate", QVariant(kSixAm), {0, 0, 0, 0, 0, 0, 0xD0, 0x3F}, 8, vbDate, QVariant::fromValue(VbDate{0.25})},
    ValueCase{"String", QVariant(QStringLiteral("abc")), {3, 0, 0, 0, 0x61, 0, 0x62, 0, 0x63, 0}, 6, vbString, QVariant(QStringLiteral("abc"))},
    ValueCase{"StringUtf16", QVariant(QStringLiteral("\u00B5s\U0001F600")), {4, 0, 0, 0, 0xB5, 0, 0x73, 0, 0x3D, 0xD8, 0x00, 0xDE}, 8,
              vbString, QVariant(QStringLiteral("\u00B5s\U0001F600"))},
    ValueCase{"EmptyString", QVariant(QString()), {0, 0, 0, 0}, 0, vbString, QVariant(QString())},
    ValueCase{"True", QVariant(true), {0xFF, 0xFF}, 2, vbBoolean, QVariant(true)},
    ValueCase{"False", QVariant(false), {0x00, 0x00}, 2, vbBoolean, QVariant(false)},
    ValueCase{"ByteIsWrittenButNotRead", QVariant::fromValue(quint8(0x7F)), {0x7F}, 1, vbByte, QVariant()},
    ValueCase{"EmptyWritesNothing", QVariant(), {}, 0, vbEmpty, QVariant()},
    ValueCase{"Int64WritesNothing", QVariant(qint64(5)), {}, 0, vbVariant, QVariant()},
    ValueCase{"TextListWritesNothing", QVariant(QStringList{QStringLiteral("a")}), {}, 0, vbArray, QVariant()})),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StorageTest, BooleanReadsAnyNonzeroPairAsTrue) {
    // Three two-byte values: 0x0001 and 0x8000 both read as true; only 0x0000 reads as false.
    SetContent(*stream, {0x01, 0x00, 0x00, 0x80, 0x00, 0x00});
    EXPECT_EQ(stream->ReadData(vbBoolean), QVariant(true));
    EXPECT_EQ(stream->ReadData(vbBoolean), QVariant(true));
    EXPECT_EQ(stream->ReadData(vbBoolean), QVariant(false));
}

TEST_F(StorageTest, StringCountOfZeroOrLessReadsEmptyAndHugeCountIsRefused) {
    // The first count is 0xFFFFFFFB, which is -5, so it reads an empty string and consumes only
    // its 4 bytes. The next count is 16, but only one unit follows it.
    SetContent(*stream, {0xFB, 0xFF, 0xFF, 0xFF, 0x10, 0x00, 0x00, 0x00, 0x41, 0x00});
    EXPECT_EQ(stream->ReadData(vbString), QVariant(QString()));
    const AppError e = StorageRaised([&] { stream->ReadData(vbString); }); // 16 units claimed, 1 present
    EXPECT_EQ(e.Number, 62);
}

// A stream that ends inside its value is refused (error 62) instead of read with zeros for the
// missing bytes: a two-byte wavelength of 400 cut to one byte must not read as 144.
TEST_F(StorageTest, AValueCutShortIsRefused) {
    // Each case supplies fewer bytes than the type needs. For the string case, the count of 1 is
    // itself whole, but the unit it announces is missing.
    const struct {
        VbVarType type;
        ByteVec bytes;
    } cases[] = {{vbInteger, {0x90}},
                 {vbLong, {0x05}},
                 {vbLong, {0x05, 0x00, 0x00}},
                 {vbSingle, {0x00, 0x00, 0x80}},
                 {vbDouble, {0, 0, 0, 0, 0, 0, 0xF0}},
                 {vbCurrency, {0x10, 0x27}},
                 {vbDate, {0x01}},
                 {vbBoolean, {0xFF}},
                 {vbString, {0x01, 0x00}}};
    // SetContent resets the position each time, so every case reads from its first byte. The trace
    // labels any failure with the type and the number of bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.bytes.size() << " bytes");
        SetContent(*stream, c.bytes);
        const AppError e = StorageRaised([&] { stream->ReadData(c.type); });
        EXPECT_EQ(e.Number, 62);
        EXPECT_EQ(e.Description, QStringLiteral("Input past end of file"));
    }
    // Whole values read as before, up to the stream's last byte.
    SetContent(*stream, {0x90, 0x01, 0x05, 0x00, 0x00, 0x00});
    // 0x90 0x01 reads back as 400. After the Long is read, the stream is at its end, so a third
    // read is refused instead of yielding zero.
    EXPECT_EQ(stream->ReadData(vbInteger), QVariant::fromValue(qint16(400)));
    EXPECT_EQ(stream->ReadData(vbLong), QVariant(qint32(5)));
    EXPECT_EQ(StorageRaised([&] { stream->ReadData(vbInteger); }).Number, 62);
}

// Day 0 is 1899-12-30. For negative values the integer part picks the day and the fraction still
// counts forward from midnight: -1.25 is 06:00 on 1899-12-29, not 18:00 on the day before it. The
// range ends at 9999-12-31 (2958465.x); 2958466, NaN and huge values give an invalid QDateTime.
TEST(VbDateTest, ConvertsBothWaysIncludingNegativeDays) {
    EXPECT_EQ(VbDate::FromDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))).Value, -1.25);
    EXPECT_EQ(VbDate{-1.25}.ToDateTime(), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    const QDateTime t(QDate(2026, 12, 12), QTime(18, 5, 46, 123));
    EXPECT_EQ(VbDate::FromDateTime(t).ToDateTime(), t);
    EXPECT_EQ(VbDate{46003.0}.ToDateTime(), QDateTime(QDate(2025, 12, 12), QTime(0, 0)));
    EXPECT_EQ(VbDate{2958465.5}.ToDateTime(), QDateTime(QDate(9999, 12, 31), QTime(12, 0)));
    EXPECT_EQ(VbDate{-657434.0}.ToDateTime(), QDateTime(QDate(100, 1, 1), QTime(0, 0)));
    for (double bad : {std::nan(""), 1e300, -1e300, 2958466.0})
        EXPECT_FALSE(VbDate{bad}.ToDateTime().isValid()) << bad;
}

TEST(VbCurrencyTest, RoundsHalvesToEvenAndRaisesOverflow) {
    // Values are scaled by 10000 and rounded half to even: 0.5 becomes 0, 1.5 becomes 2, 2.5
    // becomes 2. -2.71828 scales to -27182.8 and rounds to -27183. The largest case still fits in
    // 64 bits, while 1e15 scales to 1e19 and overflows.
    EXPECT_EQ(VbCurrency::FromDouble(0.00005).Scaled, 0);
    EXPECT_EQ(VbCurrency::FromDouble(0.00015).Scaled, 2);
    EXPECT_EQ(VbCurrency::FromDouble(0.00025).Scaled, 2);
    EXPECT_EQ(VbCurrency::FromDouble(-2.71828).Scaled, -27183);
    EXPECT_EQ(VbCurrency::FromDouble(1e-30).Scaled, 0);
    EXPECT_EQ(VbCurrency::FromDouble(922337203685477.0).Scaled, 9223372036854770000LL);
    EXPECT_EQ(StorageRaised([] { VbCurrency::FromDouble(1e15); }).Number, VbErr::Overflow);
    EXPECT_EQ(StorageRaised([] { VbCurrency::FromDouble(-1e300); }).Number, VbErr::Overflow);
}

// ---- array encoding ------------------------------------------------------------------------

TEST_F(StorageTest, SingleArrayExampleIsTwentyBytes) {
    // Layout: lower bound 1 and upper bound 3 as 32-bit little-endian, then three 4-byte floats.
    // The return value of 12 counts only the element bytes, not the 8-byte header.
    VbArray<float> a(1, 3);
    a(1) = 1.0f; a(2) = 2.0f; a(3) = 3.0f;
    EXPECT_EQ(stream->WriteBufSng(a), 12);
    EXPECT_EQ(Content(*stream), (ByteVec{1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40}));
    stream->SSeek(0);
    EXPECT_EQ(stream->ReadBufSng(), a);
}

struct ArrayCase {
    // write returns the writer's result; readMatches reads from position 0 and compares the result
    // with what was written.
    const char* name;
    std::function<qint32(Stream&)> write;
    std::function<bool(Stream&)> readMatches;
    ByteVec bytes;
    qint32 returned;
};

class ArrayEncoding : public StorageTest, public ::testing::WithParamInterface<ArrayCase> {};

TEST_P(ArrayEncoding, BoundsThenElements) {
    const ArrayCase& c = GetParam();
    EXPECT_EQ(c.write(*stream), c.returned);
    EXPECT_EQ(Content(*stream), c.bytes);
    stream->SSeek(0);
    EXPECT_TRUE(c.readMatches(*stream));
    // The position after reading must equal the byte count, so a reader consumes exactly the
    // header plus the elements and nothing beyond them.
    EXPECT_EQ(stream->PlatformStream()->Position, c.bytes.size());
}

template <typename T>
VbArray<T> Arr(qint32 first, std::vector<T> v) { return VbArray<T>::FromVector(std::move(v), first); }

// Every case is a header of the lower then the upper bound, followed by the packed elements. A
// lower bound of -1 with one element makes both bounds -1 (all FF). VbBool true is stored as FF
// FF. EmptyDimensioned has upper bound 0 below lower bound 1: no elements, yet it reads back as
// dimensioned.
INSTANTIATE_TEST_SUITE_P(Types, ArrayEncoding, (::testing::Values(
    ArrayCase{"ByteFrom0", [](Stream& s) { return s.WriteBufByte(Arr<quint8>(0, {7, 8})); },
              [](Stream& s) { return s.ReadBufByte() == Arr<quint8>(0, {7, 8}); },
              {0, 0, 0, 0, 1, 0, 0, 0, 7, 8}, 2},
    ArrayCase{"LongFrom1", [](Stream& s) { return s.WriteBufLong(Arr<qint32>(1, {-1, 256})); },
              [](Stream& s) { return s.ReadBufLong() == Arr<qint32>(1, {-1, 256}); },
              {1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0}, 8},
    ArrayCase{"IntFrom0", [](Stream& s) { return s.WriteBufInt(Arr<qint16>(0, {1, -2, 3})); },
              [](Stream& s) { const auto a = s.ReadBufInt(); return a.LBound() == 0 && a.UBound() == 2 && a == Arr<qint16>(0, {1, -2, 3}); },
              {0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0xFE, 0xFF, 3, 0}, 6},
    ArrayCase{"SngNegativeBounds", [](Stream& s) { return s.WriteBufSng(Arr<float>(-1, {0.5f})); },
              [](Stream& s) { return s.ReadBufSng() == Arr<float>(-1, {0.5f}); },
              {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x3F}, 4},
    ArrayCase{"DblFrom1", [](Stream& s) { return s.WriteBufDbl(Arr<double>(1, {1.0})); },
              [](Stream& s) { return s.ReadBufDbl() == Arr<double>(1, {1.0}); },
              {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 8},
    ArrayCase{"BoolFrom1", [](Stream& s) { return s.WriteBufBool(Arr<VbBool>(1, {true, false})); },
              [](Stream& s) { const auto a = s.ReadBufBool(); return a.LBound() == 1 && a.Count() == 2 && a(1) && !a(2); },
              {1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0, 0}, 4},
    ArrayCase{"CurrencyFrom0", [](Stream& s) { return s.WriteBufCurrency(Arr<VbCurrency>(0, {VbCurrency{10000}})); },
              [](Stream& s) { return s.ReadBufCurrency() == Arr<VbCurrency>(0, {VbCurrency{10000}}); },
              {0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x27, 0, 0, 0, 0, 0, 0}, 8},
    ArrayCase{"DateFrom1", [](Stream& s) { return s.WriteBufDate(Arr<VbDate>(1, {VbDate{-1.0}})); },
              [](Stream& s) { return s.ReadBufDate() == Arr<VbDate>(1, {VbDate{-1.0}}); },
              {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0xBF}, 8},
    ArrayCase{"EmptyDimensioned", [](Stream& s) { return s.WriteBufLong(VbArray<qint32>(1, 0)); },
              [](Stream& s) { const auto a = s.ReadBufLong(); return a.IsDimensioned() && a.LBound() == 1 && a.Count() == 0; },
              {1, 0, 0, 0, 0, 0, 0, 0}, 0})),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StorageTest, ArrayNeverDimensionedWritesNothingOrRaises) {
    // Long and Byte arrays that were never dimensioned return 0 silently, while Single raises. In
    // all three cases no bytes reach the stream.
    EXPECT_EQ(stream->WriteBufLong(VbArray<qint32>()), 0);
    EXPECT_EQ(stream->WriteBufByte(VbArray<quint8>()), 0);
    EXPECT_EQ(StorageRaised([&] { stream->WriteBufSng(VbArray<float>()); }).Number, VbErr::SubscriptOutOfRange);
    EXPECT_TRUE(Content(*stream).empty());
}

TEST_F(StorageTest, DamagedArrayHeadersAreRefusedBeforeAllocating) {
    // An upper bound of lower - 1 is the smallest valid value (an empty array), so 5 to 2 is
    // refused. The next header claims 2^31 doubles with only 4 bytes behind it, and the read is
    // refused as past the end.
    SetContent(*stream, {5, 0, 0, 0, 2, 0, 0, 0});                         // last below first - 1
    EXPECT_EQ(StorageRaised([&] { stream->ReadBufSng(); }).Number, VbErr::SubscriptOutOfRange);
    SetContent(*stream, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4}); // 2^31 elements claimed
    EXPECT_EQ(StorageRaised([&] { stream->ReadBufDbl(); }).Number, MStorage::ErrInputPastEnd);
    SetContent(*stream, {1, 0, 0, 0});                                     // header cut short
    EXPECT_EQ(StorageRaised([&] { stream->ReadBufByte(); }).Number, MStorage::ErrInputPastEnd);
}

// ---- storages ------------------------------------------------------------------------------

TEST_F(StorageTest, CreateStreamOpensAnExistingStreamWithoutShorteningIt) {
    // After 40 bytes of AA, the stream is released so that CreateStream can open it again. Writing
    // 8 bytes of 1.0 at position 0 overwrites only the start: the size stays 40 and byte 8 is
    // still AA.
    SetContent(*stream, ByteVec(40, 0xAA));
    stream.reset();
    auto again = root->CreateStream(QStringLiteral("Data"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->WriteData(QVariant(1.0)), 8);
    const ByteVec b = Content(*again);
    ASSERT_EQ(b.size(), 40u);
    EXPECT_EQ(ByteVec(b.begin(), b.begin() + 8), (ByteVec{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    EXPECT_EQ(b[8], 0xAA);
}

TEST_F(StorageTest, CreateStorageOpensAnExistingStorageWithItsChildren) {
    {
        auto sub = root->CreateStorage(QStringLiteral("Sub"));
        ASSERT_TRUE(sub);
        sub->CreateStream(QStringLiteral("x"))->WriteData(QVariant(qint32(9)));
    }
    auto sub = root->CreateStorage(QStringLiteral("Sub"));
    ASSERT_TRUE(sub);
    auto x = sub->OpenStream(QStringLiteral("x"));
    ASSERT_TRUE(x);
    EXPECT_EQ(x->ReadData(vbLong), QVariant(qint32(9)));
}

TEST_F(StorageTest, OpenOfMissingOrBusyElementGivesNothingAndLogsNothing) {
    // Snapshot of the log, so the later comparison shows that none of these failed opens or silent
    // destroys wrote a log entry.
    const QString before = LogText();
    EXPECT_EQ(root->OpenStream(QStringLiteral("missing")), nullptr);
    EXPECT_EQ(root->OpenStorage(QStringLiteral("missing")), nullptr);
    EXPECT_EQ(root->OpenStream(QStringLiteral("Data")), nullptr);     // open already (the fixture holds it)
    EXPECT_EQ(root->OpenStorage(QStringLiteral("Data")), nullptr);    // a stream, not a storage
    root->DestroyElement(QStringLiteral("missing"));
    root->DestroyElement(QStringLiteral("Data"));                     // open: refused, ignored
    EXPECT_EQ(LogText(), before);
    stream.reset();
    // The stream returned here is a temporary released at the end of the statement, so Data is
    // closed again before DestroyElement removes it.
    EXPECT_NE(root->OpenStream(QStringLiteral("Data")), nullptr);
    root->DestroyElement(QStringLiteral("Data"));
    EXPECT_EQ(root->OpenStream(QStringLiteral("Data")), nullptr);
}

TEST_F(StorageTest, CreateStorageFailureLogsAWarningAndRaises) {
    // 40 characters is more than the compound file format allows in an element name, so creation
    // fails and a warning is logged.
    const QString tooLong(40, QLatin1Char('n'));
    EXPECT_NE(StorageRaised([&] { root->CreateStorage(tooLong); }).Number, 0);
    EXPECT_TRUE(LogText().contains(QStringLiteral(" :Warning - Storage.CreateStorage: error!")));
    // "Data" is a stream: the creation fails as existing, the open as the wrong kind.
    stream.reset();
    EXPECT_NE(StorageRaised([&] { root->CreateStorage(QStringLiteral("Data")); }).Number, 0);
    EXPECT_EQ(LogText().count(QStringLiteral("Storage.CreateStorage: error!")), 2);

    // CreateStream raises the same way but never logs.
    const QString before = LogText();
    EXPECT_NE(StorageRaised([&] { root->CreateStream(tooLong); }).Number, 0);
    // sub keeps "Sub" open as a storage, so CreateStream with that name fails without logging.
    auto sub = root->CreateStorage(QStringLiteral("Sub"));
    EXPECT_NE(StorageRaised([&] { root->CreateStream(QStringLiteral("Sub")); }).Number, 0);
    EXPECT_EQ(LogText(), before);
}

TEST_F(StorageTest, ElementsListsChildrenInTheFormatsOrder) {
    stream.reset();
    root->CreateStorage(QStringLiteral("bb"));
    root->CreateStream(QStringLiteral("A"));
    root->CreateStream(QStringLiteral("c"));
    // The order traced: shorter names come first, and names of equal length compare without regard
    // to case. That gives "A" and "c" (1 character), "bb" (2), "Data" (4), then the set streams of
    // 19 and 27 characters.
    const StorageElements list = root->Elements();
    // The root of a new file also holds the three property-set streams (their names start with 5).
    QStringList names;
    for (const VBSTATSTG& s : list) names << s.Name();
    EXPECT_EQ(names, (QStringList{QStringLiteral("A"), QStringLiteral("c"), QStringLiteral("bb"), QStringLiteral("Data"),
                                  QStringLiteral("\u0005SummaryInformation"), QStringLiteral("\u0005DocumentSummaryInformation")}));
    // Items are numbered from 1: Item(1) is "A", a stream, and Item(3) is "bb", a storage with an
    // all-zero class. Indexes 0 and 7 fall outside 1..6.
    ASSERT_EQ(list.Count(), 6);
    EXPECT_EQ(list.Item(1).StorageType(), STGTY_STREAM);
    EXPECT_EQ(list.Item(3).StorageType(), STGTY_STORAGE);
    EXPECT_EQ(list.Item(3).Clsid(), QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    EXPECT_EQ(StorageRaised([&] { list.Item(0); }).Number, VbErr::SubscriptOutOfRange);
    EXPECT_EQ(StorageRaised([&] { list.Item(7); }).Number, VbErr::SubscriptOutOfRange);
}

TEST_F(StorageTest, StatShowsNameTypeAndClassText) {
    auto sub = root->CreateStorage(QStringLiteral("Sub"));
    Cfb::Clsid id{};
    // Class bytes 1 to 16. The text form shows the first three fields byte-reversed
    // (04030201-0605-0807) and the last eight bytes in order.
    for (int i = 0; i < 16; ++i) id[i] = static_cast<uint8_t>(i + 1);
    ASSERT_TRUE(sub->PlatformStorage()->Handle->SetClass(id).Ok());
    // Reopening makes Stat read the class stored in the file rather than anything held by the
    // earlier object.
    sub.reset();
    sub = root->OpenStorage(QStringLiteral("Sub"));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->Stat().Name(), QStringLiteral("Sub"));
    EXPECT_EQ(sub->Stat().StorageType(), STGTY_STORAGE);
    EXPECT_EQ(sub->Stat().Clsid(), QStringLiteral("{04030201-0605-0807-090A-0B0C0D0E0F10}"));
    EXPECT_EQ(sub->Stat().Record().grfMode, 0x12u);
    EXPECT_EQ(root->Stat().StorageType(), STGTY_STORAGE);

    stream->WriteData(QVariant(1.0));
    // cbSize follows the stream's content: one written double makes it 8.
    EXPECT_EQ(stream->Stat().Record().cbSize, 8u);
    EXPECT_EQ(stream->Stat().Name(), QStringLiteral("Data"));
    EXPECT_EQ(stream->Stat().StorageType(), STGTY_STREAM);
}

TEST_F(StorageTest, RenameAndMoveElements) {
    stream.reset();
    // Data was released first so it can be renamed. Renaming onto an existing name and renaming a
    // missing element raise different errors.
    root->RenameElement(QStringLiteral("Data"), QStringLiteral("Curve"));
    EXPECT_EQ(root->OpenStream(QStringLiteral("Data")), nullptr);
    root->CreateStream(QStringLiteral("Other"));
    EXPECT_EQ(StorageRaised([&] { root->RenameElement(QStringLiteral("Curve"), QStringLiteral("Other")); }).Number,
              MStorage::ErrFileAlreadyExists);
    EXPECT_EQ(StorageRaised([&] { root->RenameElement(QStringLiteral("nope"), QStringLiteral("x")); }).Number, VbErr::FileNotFound);

    auto dest = root->CreateStorage(QStringLiteral("Dest"));
    // The temporary stream is released at the end of the statement, so Curve is closed when the
    // copy and the move run. The copy leaves the source in place; the move removes it.
    root->OpenStream(QStringLiteral("Curve"))->WriteData(QVariant(QStringLiteral("kept")));
    root->MoveElementTo(QStringLiteral("Curve"), dest->PlatformStorage(), QStringLiteral("Copy"), MStorage::STGMOVE_COPY);
    root->MoveElementTo(QStringLiteral("Curve"), dest->PlatformStorage(), QStringLiteral("Moved"), MStorage::STGMOVE_MOVE);
    EXPECT_EQ(root->OpenStream(QStringLiteral("Curve")), nullptr);
    EXPECT_EQ(dest->OpenStream(QStringLiteral("Copy"))->ReadData(vbString), QVariant(QStringLiteral("kept")));
    EXPECT_EQ(dest->OpenStream(QStringLiteral("Moved"))->ReadData(vbString), QVariant(QStringLiteral("kept")));
}

// ---- streams -------------------------------------------------------------------------------

TEST_F(StorageTest, CloneHasItsOwnPositionOverTheSameContent) {
    stream->WriteData(QVariant(qint32(1)));
    stream->WriteData(QVariant(qint32(2)));
    // The clone starts at the original's position, 8, where nothing is left. Seeking the clone
    // does not move the original, while a value the original appends is visible to the clone,
    // which shows the two share one content.
    auto clone = stream->Clone();
    // Positioned at the end, as the original: nothing is left to read.
    EXPECT_EQ(StorageRaised([&] { clone->ReadData(vbLong); }).Number, 62);
    clone->SSeek(0);
    EXPECT_EQ(clone->ReadData(vbLong), QVariant(qint32(1)));
    EXPECT_EQ(stream->PlatformStream()->Position, 8u);
    stream->WriteData(QVariant(qint32(3)));
    EXPECT_EQ(clone->ReadData(vbLong), QVariant(qint32(2)));
    EXPECT_EQ(clone->ReadData(vbLong), QVariant(qint32(3)));
}

TEST_F(StorageTest, CopyToCopiesFromBothPositions) {
    // The source is at offset 2 and the target at 1, after its one byte. CopyTo copies from the
    // source's position to the target's position and returns the count. The second call finds only
    // byte 6 left; the third, at the end, copies 0.
    SetContent(*stream, {1, 2, 3, 4, 5, 6});
    stream->SSeek(2);
    auto target = root->CreateStream(QStringLiteral("Target"));
    target->WriteData(QVariant::fromValue(quint8(9)));
    EXPECT_EQ(stream->CopyTo(*target, 3), 3u);
    EXPECT_EQ(Content(*target), (ByteVec{9, 3, 4, 5}));
    EXPECT_EQ(stream->CopyTo(*target, 100), 1u); // only one byte left
    EXPECT_EQ(Content(*target), (ByteVec{9, 3, 4, 5, 6}));
    EXPECT_EQ(stream->CopyTo(target->PlatformStream(), 10), 0u);
}

TEST_F(StorageTest, SeekAndSetSize) {
    // Seeking to 6 on an empty stream and writing there fills the gap with zero bytes.
    EXPECT_EQ(stream->SSeek(6), 6u);
    stream->WriteData(QVariant::fromValue(qint16(-1)));
    EXPECT_EQ(Content(*stream), (ByteVec{0, 0, 0, 0, 0, 0, 0xFF, 0xFF}));
    stream->SetSize(3);
    EXPECT_EQ(stream->Stat().Record().cbSize, 3u);
    stream->SetSize(5000); // past the small-stream cutoff
    EXPECT_EQ(Content(*stream).size(), 5000u);
}

TEST(StorageUnbound, EveryOperationRaisesObjectNotSet) {
    // Default-constructed objects are bound to no file. Most operations raise, OpenStream gives
    // null, DestroyElement does nothing, and WriteData and WriteBufLong return 0 without raising,
    // unlike WriteBufSng.
    Storage stg;
    Stream s;
    EXPECT_EQ(StorageRaised([&] { stg.CreateStream(QStringLiteral("a")); }).Number, MStorage::ErrObjectNotSet);
    EXPECT_EQ(StorageRaised([&] { stg.Elements(); }).Number, MStorage::ErrObjectNotSet);
    EXPECT_EQ(stg.OpenStream(QStringLiteral("a")), nullptr);
    stg.DestroyElement(QStringLiteral("a"));
    EXPECT_EQ(StorageRaised([&] { s.ReadData(vbLong); }).Number, MStorage::ErrObjectNotSet);
    EXPECT_EQ(StorageRaised([&] { s.WriteBufSng(VbArray<float>(1, 2)); }).Number, MStorage::ErrObjectNotSet);
    EXPECT_EQ(s.WriteData(QVariant(1)), 0);
    EXPECT_EQ(s.WriteBufLong(VbArray<qint32>(1, 2)), 0);
}

// ---- files ---------------------------------------------------------------------------------

TEST_F(StorageTest, FileStaysLockedWhileAnyObjectOnItLives) {
    // While the fixture holds the file, a second open gives null. CreateStorageFile instead
    // returns an unbound object with created false.
    EXPECT_EQ(MStorage::OpenStorageFile(Path()), nullptr);
    bool created = true;
    auto second = MStorage::CreateStorageFile(Path(), created, true);
    EXPECT_FALSE(created);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->IsBound());
    EXPECT_EQ(StorageRaised([&] { second->CreateStream(QStringLiteral("x")); }).Number, MStorage::ErrObjectNotSet);

    // Only the stream is left: the file is still open and the stream still writes.
    root.reset();
    EXPECT_EQ(MStorage::OpenStorageFile(Path()), nullptr);
    EXPECT_EQ(stream->WriteData(QVariant(qint32(42))), 4);
    stream.reset();
    auto reopened = MStorage::OpenStorageFile(Path());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->OpenStream(QStringLiteral("Data"))->ReadData(vbLong), QVariant(qint32(42)));
}

// Child process: 0 when the file could not be opened, 1 when it could.
KV_TEST_HELPER(open_storage_file) {
    // The result becomes the helper process's exit code, which RunHelper returns to the test.
    return MStorage::OpenStorageFile(args.value(0)) ? 1 : 0;
}

TEST_F(StorageTest, AnotherProcessCannotOpenTheFileWhileItIsOpen) {
    // Run in a separate process, so this checks the lock between processes, not only between
    // objects in one process.
    EXPECT_EQ(TestMain::RunHelper(QStringLiteral("open_storage_file"), {Path()}), 0);
    stream.reset();
    root.reset();
    EXPECT_EQ(TestMain::RunHelper(QStringLiteral("open_storage_file"), {Path()}), 1);
}

TEST_F(StorageTest, CreateStorageFileOnAnExistingFileOpensItAndAddsNoSets) {
    stream.reset();
    root.reset();
    const QString plain = home.Path() + QStringLiteral("/plain.kvm");
    {
        Cfb::File f;
        ASSERT_TRUE(Cfb::File::Create(plain.toStdString(), f).Ok());
        Cfb::Storage r = f.Root();
        Cfb::Stream s;
        ASSERT_TRUE(r.CreateStream(u"keep", s).Ok());
    }
    bool created = true;
    auto stg = MStorage::CreateStorageFile(plain, created, true);
    EXPECT_FALSE(created);
    ASSERT_TRUE(stg && stg->IsBound());
    const StorageElements list = stg->Elements();
    // A count of 1 shows that opening an existing file adds no set streams.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Item(1).Name(), QStringLiteral("keep"));
}

TEST(MStorageFiles, MissingOrForeignFilesOpenAsNothing) {
    TestHome home;
    // A missing file and a text file both open as null. CreateStorageFile on the text file gives
    // an unbound object and leaves its content untouched.
    EXPECT_EQ(MStorage::OpenStorageFile(home.Path() + QStringLiteral("/none.kvm")), nullptr);
    QFile f(home.Path() + QStringLiteral("/text.kvm"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a compound file at all, just text long enough to look like a header...");
    f.close();
    EXPECT_EQ(MStorage::OpenStorageFile(f.fileName()), nullptr);
    bool created = true;
    auto stg = MStorage::CreateStorageFile(f.fileName(), created, true);
    EXPECT_FALSE(created);
    EXPECT_FALSE(stg->IsBound());
    QFile check(f.fileName());
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_TRUE(check.readAll().startsWith("not a compound file")); // never replaced
}

TEST(MStorageFiles, ALinkIsNeverFollowedToCreateAFile) {
    TestHome home;
    const QString target = home.Path() + QStringLiteral("/elsewhere.kvm");
    const QString link = home.Path() + QStringLiteral("/link.kvm");
    // The link points at a file that does not exist; CreateStorageFile must not create that target
    // through it.
    ASSERT_TRUE(QFile::link(target, link)); // dangling: its target does not exist
    bool created = true;
    auto stg = MStorage::CreateStorageFile(link, created, true);
    EXPECT_FALSE(created);
    EXPECT_FALSE(stg->IsBound());
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(MStorageHelpers, PtrToStringReadsWideAndEightBitText) {
    const char16_t wide[] = u"\u00B5s";
    const void* p = wide;
    // Wide text is read as UTF-16, and the pointer is left unchanged.
    EXPECT_EQ(MStorage::PtrToString(p, false, true), QStringLiteral("\u00B5s"));
    EXPECT_EQ(p, static_cast<const void*>(wide));
    char* owned = static_cast<char*>(std::malloc(4));
    std::memcpy(owned, "\x80x\xE4", 4);
    const void* q = owned;
    // Eight-bit text maps 0x80 to the euro sign and 0xE4 to ä. With these flags the pointer comes
    // back null, and the test releases the malloc'd buffer in no other way.
    EXPECT_EQ(MStorage::PtrToString(q, true, false), QStringLiteral("\u20ACx\u00E4"));
    EXPECT_EQ(q, nullptr);
}

} // namespace
