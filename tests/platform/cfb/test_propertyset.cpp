// Property-set streams: the byte layout we write, independent readers of it (python3-olefile's
// metadata reader, libgsf's gsf), sets written by libgsf read back, and hostile streams refused.
#include "TestMain.h"
#include "CfbFile.h"
#include "PropertySet.h"
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <random>

using namespace Cfb;

namespace {

// Keeps only the hex digits of the text, so spaces and separators may be used freely, and turns
// each pair into one byte: "FE FF 01" gives {0xFE, 0xFF, 0x01}. An odd digit left at the end is
// dropped.
std::vector<uint8_t> Hex(const char* text) {
    std::vector<uint8_t> out;
    std::string digits;
    for (const char* p = text; *p; ++p)
        if (std::isxdigit(static_cast<unsigned char>(*p))) digits.push_back(*p);
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes v little-endian into the four bytes starting at `at`: 0x12345678 becomes 78 56 34 12. It
// uses vector::at, so an offset past the end throws std::out_of_range instead of writing beyond
// the buffer.
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// Builds an empty section with the given format id and code page. Code page 1252 is the default,
// and the byte layouts checked below depend on it.
PropertySection Section(const Clsid& id, uint16_t cp = CodePages::Ansi1252) {
    PropertySection s;
    s.FormatId = id;
    s.CodePage = cp;
    return s;
}

// A summary set and a document-summary stream with the user-defined set behind it.
PropertySetStream SummarySet() {
    PropertySetStream ps;
    PropertySection s = Section(FMTID_SummaryInformation);
    // Every non-ASCII character here has a single Windows-1252 byte (C4, D6, 80), so the title can
    // be stored as 8-bit text. The olefile test checks those exact bytes.
    s.Set(PropId::Title, PropVariant::FromText(u"Decay \u00C4\u00D6 \u20AC"));
    s.Set(PropId::Subject, PropVariant::FromText(u"Lifetime"));
    s.Set(PropId::Author, PropVariant::FromText(u"Alice"));
    s.Set(PropId::Comments, PropVariant::FromText(u"first line"));
    s.Set(PropId::RevNumber, PropVariant::FromText(u"3"));
    s.Set(PropId::AppName, PropVariant::FromText(u"Kestrova"));
    // The rewrite test reads this file time back, so its value must survive a parse and a second
    // serialization.
    s.Set(PropId::CreateDtm, PropVariant::FromFileTime(133000000000000000ull));
    s.Set(PropId::PageCount, PropVariant::FromI4(7));
    ps.Sections.push_back(s);
    return ps;
}

// Covers the value kinds the codec handles: an empty text, a vector of 8-bit texts with an empty
// element, a bool, an I2, a UTF-16 text and a negative I4. The user-defined section names only ids
// 2 to 4, so ids 5 and 6 have no dictionary entry.
PropertySetStream DocSummarySet() {
    PropertySetStream ps;
    PropertySection d = Section(FMTID_DocSummaryInformation);
    d.Set(PropId::Company, PropVariant::FromText(u"ACME Ltd"));
    d.Set(PropId::Category, PropVariant::FromText(u""));
    PropVariant parts;
    parts.Type = Vt::Vector | Vt::Lpstr;
    parts.Texts = {u"one", u"three", u""};
    // Id 13 is set by number. The vector's type (Vector|Lpstr) and its count of 3 form the "1E10
    // 0000 03000000" pattern that HugeCountsInsideValuesAreRefused searches for.
    d.Set(13, parts);
    ps.Sections.push_back(d);
    PropertySection u = Section(FMTID_UserDefinedProperties);
    // Dictionary entries. The code page is 1252, so "Sample" is written as a count of 7 bytes
    // (with its NUL) followed by 8-bit text, and the hostile test searches for exactly that.
    u.SetName(2, u"Sample");
    u.Set(2, PropVariant::FromText(u"Rhodamine 6G"));
    u.SetName(3, u"Cooled");
    u.Set(3, PropVariant::FromBool(true));
    u.SetName(4, u"Channels");
    u.Set(4, PropVariant::FromI2(4096));
    u.Set(5, PropVariant::FromText(u"wide \u03C4", Vt::Lpwstr));
    u.Set(6, PropVariant::FromI4(-70000));
    ps.Sections.push_back(u);
    return ps;
}

// Serializes and records a non-fatal failure carrying the status text on error. It still returns
// whatever bytes were produced, so the caller's comparison reports the mismatch too.
std::vector<uint8_t> StreamBytes(const PropertySetStream& ps) {
    std::vector<uint8_t> out;
    const Status st = SerializePropertySetStream(ps, out);
    EXPECT_TRUE(st.Ok()) << st.Text;
    return out;
}

// Tries the absolute path first, then a PATH lookup, and accepts only an interpreter that can
// import olefile. It returns an empty string when neither works, which the callers turn into a
// skipped test.
QString Python() {
    for (const QString& py : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess p;
        p.start(py, {QStringLiteral("-c"), QStringLiteral("import olefile")});
        // waitForFinished is false both on timeout and when the program never started, so a
        // missing interpreter simply moves on to the next candidate.
        if (p.waitForFinished(TestMain::kOutsideProgramMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return py;
    }
    return {};
}

// Runs a program; returns its standard output, or sets ok false.
QByteArray RunProgram(const QString& program, const QStringList& args, bool& ok) {
    QProcess p;
    p.start(program, args);
    // Success needs all three: the program finished within the limit, did not crash, and exited 0.
    // Otherwise a non-fatal failure with its stderr is added, but stdout is still returned so the
    // caller's assertion on ok decides.
    ok = p.waitForFinished(TestMain::kOutsideProgramMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok) ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// Returns an empty string on success or the failing status text otherwise, so ASSERT_EQ(..., "")
// at the call site prints the reason for the failure.
std::string WriteFileWithSets(const QString& path) {
    File f;
    Status st = File::Create(path.toStdString(), f);
    if (!st) return st.Text;
    Storage root = f.Root();
    if (!(st = WritePropertySetStream(root, kSummaryInformationName, SummarySet()))) return st.Text;
    if (!(st = WritePropertySetStream(root, kDocSummaryInformationName, DocSummarySet()))) return st.Text;
    return {};
}

} // namespace

// The bad inputs are: empty, one digit short, '+' in place of '-', a non-hex 'G', and no braces
// with two extra digits. Each must be refused, and FormatGuid must give upper-case hex inside
// braces.
TEST(PropertySetFormatIds, ParseAndFormatAsStored) {
    Clsid id{};
    ASSERT_TRUE(ParseGuid("{f29f85e0-4ff9-1068-ab91-08002b27b3d9}", id));
    EXPECT_EQ(id, FMTID_SummaryInformation);
    EXPECT_EQ(FormatGuid(FMTID_DocSummaryInformation), "{D5CDD502-2E9C-101B-9397-08002B2CF9AE}");
    EXPECT_EQ(FormatGuid(FMTID_UserDefinedProperties), "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}");
    for (const char* bad : {"", "{D5CDD505-2E9C-101B-9397-08002B2CF9A}", "{D5CDD505+2E9C-101B-9397-08002B2CF9AE}",
                            "{D5CDD505-2E9C-101B-9397-08002B2CF9AG}", "D5CDD505-2E9C-101B-9397-08002B2CF9AE00"})
        EXPECT_FALSE(ParseGuid(bad, id)) << bad;
}

TEST(PropertySetLayout, SmallestSummarySetByteForByte) {
    PropertySetStream ps;
    PropertySection s = Section(FMTID_SummaryInformation);
    s.Set(PropId::Title, PropVariant::FromText(u"abc"));
    s.Set(PropId::PageCount, PropVariant::FromI4(5));
    ps.Sections.push_back(s);
    // Worked layout: a 28-byte header plus a 20-byte FMTID/offset entry puts the section at 48.
    // The section's 8-byte size/count and three 8-byte id/offset pairs end at 32 (0x20). The code
    // page (8 bytes) ends at 40 (0x28), "abc" with its NUL (4+4+4) ends at 52 (0x34), and the I4
    // ends at 60 (0x3C). The stream is 108 bytes. The FMTID stores its first three GUID fields
    // little-endian.
    const auto expected = Hex(
        "FEFF 0000 06010200 00000000000000000000000000000000 01000000"   // header, one section
        "E0859FF2F94F6810AB9108002B27B3D9 30000000"                      // FMTID, offset 48
        "3C000000 03000000"                                              // section: 60 bytes, 3 properties
        "01000000 20000000 02000000 28000000 0E000000 34000000"          // ids and offsets
        "0200 0000 E404 0000"                                            // code page 1252 (VT_I2)
        "1E00 0000 04000000 61626300"                                    // VT_LPSTR "abc" + NUL
        "0300 0000 05000000");                                           // VT_I4 5
    EXPECT_EQ(StreamBytes(ps), expected);

    PropertySetStream back;
    // Parsing the expected bytes, not our own output, checks that the reader accepts this layout
    // independently of the writer.
    ASSERT_TRUE(ParsePropertySetStream(expected.data(), expected.size(), back).Ok());
    ASSERT_EQ(back.Sections.size(), 1u);
    EXPECT_EQ(back.Sections[0].CodePage, 1252);
    EXPECT_EQ(back.Sections[0].Find(PropId::Title)->Value.Text, u"abc");
    EXPECT_EQ(back.Sections[0].Find(PropId::PageCount)->Value.Int, 5);
}

// With code page 1200, VT_LPSTR text is written as UTF-16LE and its length counts bytes with the
// terminator: "ab" is 6 bytes, padded to 8. Dictionary name lengths count characters instead: "T"
// plus NUL is 2.
TEST(PropertySetLayout, UnicodeCodePageStoresEightBitTextAsUtf16) {
    PropertySetStream ps;
    PropertySection s = Section(FMTID_SummaryInformation, CodePages::Unicode);
    s.Set(PropId::Title, PropVariant::FromText(u"ab"));
    s.SetName(2, u"T");
    ps.Sections.push_back(s);
    const auto bytes = StreamBytes(ps);
    // Dictionary: one entry, id 2, length 2 characters, "T\0" padded to 4.
    const auto dict = Hex("01000000 02000000 02000000 5400 0000");
    const auto title = Hex("1E00 0000 06000000 6100 6200 0000 0000");
    // The patterns are searched for, not checked at fixed offsets, so only these two encodings are
    // pinned and the rest of the layout is left free.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), dict.begin(), dict.end()), bytes.end());
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), title.begin(), title.end()), bytes.end());
    PropertySetStream back;
    ASSERT_TRUE(ParsePropertySetStream(bytes.data(), bytes.size(), back).Ok());
    EXPECT_EQ(back.Sections[0].CodePage, CodePages::Unicode);
    EXPECT_EQ(back.Sections[0].Find(PropId::Title)->Value.Text, u"ab");
    EXPECT_EQ(*back.Sections[0].NameOf(2), u"T");
}

TEST(PropertySetCodec, EveryValueTypeRoundTrips) {
    const PropertySetStream in = DocSummarySet();
    const auto bytes = StreamBytes(in);
    PropertySetStream out;
    const Status st = ParsePropertySetStream(bytes.data(), bytes.size(), out);
    ASSERT_TRUE(st.Ok()) << st.Text;
    ASSERT_EQ(out.Sections.size(), 2u);
    const PropertySection* d = out.Section(FMTID_DocSummaryInformation);
    const PropertySection* u = out.Section(FMTID_UserDefinedProperties);
    ASSERT_TRUE(d && u);
    EXPECT_EQ(d->Find(PropId::Company)->Value.Text, u"ACME Ltd");
    EXPECT_EQ(d->Find(PropId::Category)->Value.Text, u"");
    EXPECT_EQ(d->Find(13)->Value.Texts, (std::vector<std::u16string>{u"one", u"three", u""}));
    // "SAMPLE" finds the entry stored as "Sample", so name lookup ignores case.
    EXPECT_EQ(u->IdOfName(u"SAMPLE"), std::optional<uint32_t>(2));
    EXPECT_EQ(u->Find(2)->Value.Text, u"Rhodamine 6G");
    EXPECT_EQ(u->Find(3)->Value.Type, Vt::Bool);
    // A true VT_BOOL reads back as -1 in Int, the all-ones 16-bit value.
    EXPECT_EQ(u->Find(3)->Value.Int, -1);
    EXPECT_EQ(u->Find(4)->Value.Type, Vt::I2);
    EXPECT_EQ(u->Find(4)->Value.Int, 4096);
    EXPECT_EQ(u->Find(5)->Value.Text, u"wide \u03C4");
    EXPECT_EQ(u->NameOf(5), nullptr);
    EXPECT_EQ(u->Find(6)->Value.Int, -70000);
    // Writing what was read gives the same bytes.
    EXPECT_EQ(StreamBytes(out), bytes);
}

// VT_CF is kept as opaque Raw bytes. The test checks that these twelve bytes survive a parse and
// rewrite unchanged, and that the typed values next to them are unaffected.
TEST(PropertySetCodec, UnknownTypesSurviveARewrite) {
    auto bytes = StreamBytes(SummarySet());
    PropertySetStream ps;
    ASSERT_TRUE(ParsePropertySetStream(bytes.data(), bytes.size(), ps).Ok());
    PropVariant blob;
    blob.Type = Vt::Cf;
    blob.Raw = {8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4};
    ps.Sections[0].Set(PropId::Thumbnail, blob);
    bytes = StreamBytes(ps);
    PropertySetStream back;
    ASSERT_TRUE(ParsePropertySetStream(bytes.data(), bytes.size(), back).Ok());
    EXPECT_EQ(back.Sections[0].Find(PropId::Thumbnail)->Value.Raw, blob.Raw);
    EXPECT_EQ(back.Sections[0].Find(PropId::Title)->Value.Text, u"Decay \u00C4\u00D6 \u20AC");
    EXPECT_EQ(back.Sections[0].Find(PropId::CreateDtm)->Value.FileTime, 133000000000000000ull);
}

TEST(PropertySetReaders, OlefileReadsTheSetsWeWrite) {
    const QString py = Python();
    KV_REQUIRE_TOOL(!py.isEmpty(), "python3-olefile");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("props.kvm"));
    ASSERT_EQ(WriteFileWithSets(path), "");
    bool ok = false;
    // Each text field is printed as hex, so the raw bytes olefile returns arrive unchanged
    // whatever the console encoding. The last line carries the code page and page count as
    // numbers.
    const QByteArray out = RunProgram(py, {QStringLiteral("-c"), QStringLiteral(R"(
import sys, olefile
m = olefile.OleFileIO(sys.argv[1]).get_metadata()
for v in (m.title, m.subject, m.author, m.comments, m.revision_number, m.creating_application, m.company):
    sys.stdout.write(v.hex() + "\n")
sys.stdout.write("%d %d\n" % (m.codepage, m.num_pages))
)"), path}, ok);
    ASSERT_TRUE(ok);
    const QList<QByteArray> lines = out.trimmed().split('\n');
    // Seven hex lines for the text fields plus one numeric line, so exactly 8.
    ASSERT_EQ(lines.size(), 8);
    auto text = [&](int i) { return QByteArray::fromHex(lines[i]); };
    // The same title as SummarySet, now as Windows-1252 bytes: Ä is C4, Ö is D6 and € is 80.
    EXPECT_EQ(text(0), QByteArray("Decay \xC4\xD6 \x80"));  // Windows-1252
    EXPECT_EQ(text(1), QByteArray("Lifetime"));
    EXPECT_EQ(text(2), QByteArray("Alice"));
    EXPECT_EQ(text(3), QByteArray("first line"));
    EXPECT_EQ(text(4), QByteArray("3"));
    EXPECT_EQ(text(5), QByteArray("Kestrova"));
    EXPECT_EQ(text(6), QByteArray("ACME Ltd"));
    EXPECT_EQ(lines[7], QByteArray("1252 7"));
}

TEST(PropertySetReaders, GsfReadsTheUserDefinedSetByName) {
    // "gsf help" exiting 0 is the only check that the tool is installed; otherwise the test is
    // skipped.
    KV_REQUIRE_TOOL(QProcess::execute(QStringLiteral("gsf"), {QStringLiteral("help")}) == 0, "gsf (libgsf-bin)");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("props.kvm"));
    ASSERT_EQ(WriteFileWithSets(path), "");
    bool ok = false;
    // dc:creator, dc:publisher and meta:generator are read from the author, company and
    // application-name properties. "Sample" and "Channels" are looked up through the user-defined
    // dictionary by name.
    const QString out = QString::fromUtf8(RunProgram(QStringLiteral("gsf"),
        {QStringLiteral("props"), path, QStringLiteral("dc:creator"), QStringLiteral("dc:publisher"),
         QStringLiteral("Sample"), QStringLiteral("Channels"), QStringLiteral("meta:generator")}, ok));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(out.contains(QStringLiteral("dc:creator: \t= \"Alice\""))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("dc:publisher: \t= \"ACME Ltd\""))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Sample: \t= \"Rhodamine 6G\""))) << out.toStdString();
    // The I2 value is printed without quotes, so it was read as a number, not as text.
    EXPECT_TRUE(out.contains(QStringLiteral("Channels: \t= 4096"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("meta:generator: \t= \"Kestrova\""))) << out.toStdString();
}

// libgsf has no command that writes metadata, so its writer is driven through its shared
// library from python (ctypes), the way a program linked to it would call it.
TEST(PropertySetReaders, WeReadSetsWrittenByLibgsf) {
    const QString py = Python();
    KV_REQUIRE_TOOL(!py.isEmpty(), "python3");
    // The script exits 77 when the shared libraries cannot be loaded and 3 when a metadata write
    // fails. Both stream names begin with byte 0x05, as property-set streams in a compound file
    // do.
    const char* script = R"(
import ctypes, sys
try:
    gsf = ctypes.CDLL("libgsf-1.so.114"); go = ctypes.CDLL("libgobject-2.0.so.0"); gl = ctypes.CDLL("libglib-2.0.so.0")
except OSError:
    sys.exit(77)
vp = ctypes.c_void_p
gsf.gsf_output_stdio_new.restype = vp; gsf.gsf_output_stdio_new.argtypes = [ctypes.c_char_p, vp]
gsf.gsf_outfile_msole_new.restype = vp; gsf.gsf_outfile_msole_new.argtypes = [vp]
gsf.gsf_outfile_new_child.restype = vp; gsf.gsf_outfile_new_child.argtypes = [vp, ctypes.c_char_p, ctypes.c_int]
gsf.gsf_doc_meta_data_new.restype = vp
gsf.gsf_doc_meta_data_insert.argtypes = [vp, vp, vp]
gsf.gsf_doc_meta_data_write_to_msole.argtypes = [vp, vp, ctypes.c_int]
gsf.gsf_output_close.argtypes = [vp]
gl.g_strdup.restype = vp; gl.g_strdup.argtypes = [ctypes.c_char_p]
gl.g_malloc0.restype = vp; gl.g_malloc0.argtypes = [ctypes.c_size_t]
go.g_value_init.restype = vp; go.g_value_init.argtypes = [vp, ctypes.c_size_t]
go.g_value_set_string.argtypes = [vp, ctypes.c_char_p]
go.g_value_set_int.argtypes = [vp, ctypes.c_int]
gsf.gsf_init()
meta = gsf.gsf_doc_meta_data_new()
def put(name, value):
    v = gl.g_malloc0(24)
    if isinstance(value, int):
        go.g_value_init(v, 6 << 2); go.g_value_set_int(v, value)
    else:
        go.g_value_init(v, 16 << 2); go.g_value_set_string(v, value.encode("utf-8"))
    gsf.gsf_doc_meta_data_insert(meta, gl.g_strdup(name.encode()), v)
put("dc:title", "Decay \u00c4\u00d6"); put("dc:creator", "Alice"); put("dc:description", "c1")
put("meta:generator", "gsf writer"); put("dc:publisher", "ACME Ltd"); put("gsf:page-count", 7)
put("Operator", "Bob")
ole = gsf.gsf_outfile_msole_new(gsf.gsf_output_stdio_new(sys.argv[1].encode(), None))
for name, doc in ((b"\x05SummaryInformation", 0), (b"\x05DocumentSummaryInformation", 1)):
    child = gsf.gsf_outfile_new_child(ole, name, 0)
    if not gsf.gsf_doc_meta_data_write_to_msole(meta, child, doc): sys.exit(3)
    gsf.gsf_output_close(child)
gsf.gsf_output_close(ole)
)";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gsf.ole"));
    QProcess p;
    p.start(py, {QStringLiteral("-c"), QString::fromUtf8(script), path});
    ASSERT_TRUE(p.waitForFinished(TestMain::kOutsideProgramMs));
    // Checked before the exit-code assertion, so a missing libgsf skips the test instead of
    // failing it.
    KV_REQUIRE_TOOL(p.exitCode() != 77, "libgsf");
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    File f;
    ASSERT_TRUE(File::Open(path.toStdString(), true, f).Ok());
    Storage root = f.Root();
    PropertySetStream summary, doc;
    Status st = ReadPropertySetStream(root, kSummaryInformationName, summary);
    ASSERT_TRUE(st.Ok()) << st.Text;
    st = ReadPropertySetStream(root, kDocSummaryInformationName, doc);
    ASSERT_TRUE(st.Ok()) << st.Text;
    const PropertySection* s = summary.Section(FMTID_SummaryInformation);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Find(PropId::Title)->Value.Text, u"Decay \u00C4\u00D6");
    EXPECT_EQ(s->Find(PropId::Author)->Value.Text, u"Alice");
    EXPECT_EQ(s->Find(PropId::Comments)->Value.Text, u"c1");
    EXPECT_EQ(s->Find(PropId::AppName)->Value.Text, u"gsf writer");
    EXPECT_EQ(s->Find(PropId::PageCount)->Value.Int, 7);
    // libgsf's document-summary stream is expected to hold two sections, the document-summary one
    // first and the user-defined one after it.
    ASSERT_EQ(doc.Sections.size(), 2u);
    EXPECT_EQ(doc.Sections[0].FormatId, FMTID_DocSummaryInformation);
    EXPECT_EQ(doc.Sections[0].Find(PropId::Company)->Value.Text, u"ACME Ltd");
    const PropertySection* u = doc.Section(FMTID_UserDefinedProperties);
    ASSERT_TRUE(u);
    // Looked up in lower case although it was written as "Operator", which relies on
    // case-insensitive name lookup.
    const auto id = u->IdOfName(u"operator");
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(u->Find(*id)->Value.Text, u"Bob");
}

TEST(PropertySetCodec, OtherCodePagesReadWhenWellFormed) {
    // Code page 65001: 8-bit texts are UTF-8.
    PropertySetStream ps;
    ps.Sections.push_back(Section(FMTID_SummaryInformation, CodePages::Utf8));
    // U+1F600 is a surrogate pair in UTF-16. The writer must join the pair into one four-byte
    // UTF-8 sequence (F0 9F 98 80) and the reader must split it back.
    ps.Sections[0].Set(PropId::Title, PropVariant::FromText(u"\u00C4 \u03C4 \U0001F600"));
    const auto bytes = StreamBytes(ps);
    const auto utf8 = Hex("C384 20 CF84 20 F09F9880 00");
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), utf8.begin(), utf8.end()), bytes.end());
    PropertySetStream back;
    ASSERT_TRUE(ParsePropertySetStream(bytes.data(), bytes.size(), back).Ok());
    EXPECT_EQ(back.Sections[0].Find(PropId::Title)->Value.Text, u"\u00C4 \u03C4 \U0001F600");
}

namespace {

// One damaged stream. reason must appear in the refusal text, and apply changes the 108-byte
// stream from Small() in place.
struct Corruption {
    const char* name;
    const char* reason; // part of the refusal text
    std::function<void(std::vector<uint8_t>&)> apply;
};

// Offsets in the stream of SmallestSummarySetByteForByte's layout.
std::vector<uint8_t> Small() {
    PropertySetStream ps;
    PropertySection s = Section(FMTID_SummaryInformation);
    s.Set(PropId::Title, PropVariant::FromText(u"abc"));
    s.Set(PropId::PageCount, PropVariant::FromI4(5));
    ps.Sections.push_back(s);
    return StreamBytes(ps);
}

} // namespace

TEST(PropertySetHostile, CorruptStreamsAreRefusedCleanly) {
    // Examples: a property count of 0x20000000 times 8 bytes per pair wraps a 32-bit size to 0. A
    // title offset of 57 leaves under 4 bytes for a type in a 60-byte section. A text length of 13
    // starting at section offset 48 ends at 61, one past the section. The "property 2 " reason
    // names the title's id, and its trailing space stops it matching a longer number.
    const std::vector<Corruption> cases = {
        {"bad byte order", "byte order", [](auto& b) { b[0] = 0xFF; b[1] = 0xFF; }},
        {"version 2", "version 2", [](auto& b) { b[2] = 2; }},
        {"huge section count", "section count", [](auto& b) { PutLe32(b, 24, 0xFFFFFFFFu); }},
        {"section offset beyond end", "section offset", [](auto& b) { PutLe32(b, 44, 0xFFFFFFF0u); }},
        {"section offset into header", "section offset", [](auto& b) { PutLe32(b, 44, 4); }},
        {"section size beyond end", "section size", [](auto& b) { PutLe32(b, 48, 0x7FFFFFFFu); }},
        {"section size below header", "section size", [](auto& b) { PutLe32(b, 48, 4); }},
        {"huge property count", "property count", [](auto& b) { PutLe32(b, 52, 0x20000000u); }},
        {"property offset beyond section", "property offset", [](auto& b) { PutLe32(b, 60, 0xFFFFFFFCu); }},
        {"property offset past the last type field", "property offset", [](auto& b) { PutLe32(b, 68, 57); }},
        {"text size beyond section", "property 2 ", [](auto& b) { PutLe32(b, 92, 0x7FFFFFFFu); }},
        {"text size one past section", "property 2 ", [](auto& b) { PutLe32(b, 92, 13); }},
        {"code page 1200 with odd text size", "property 2 ", [](auto& b) { b[84] = 0xB0; b[85] = 0x04; PutLe32(b, 92, 3); }},
        {"code page 65001 with broken UTF-8", "property 2 ", [](auto& b) { b[84] = 0xE9; b[85] = 0xFD; b[96] = 0xC3; b[97] = 0x28; }},
        {"code page 65001 with overlong UTF-8", "property 2 ", [](auto& b) { b[84] = 0xE9; b[85] = 0xFD; b[96] = 0xC0; b[97] = 0x80; }},
        {"code page 932", "code page 932", [](auto& b) { b[84] = 0xA4; b[85] = 0x03; }},
        {"code page of type VT_LPSTR", "code page property", [](auto& b) { b[80] = 0x1E; }},
        {"stream larger than 2 MiB", "2 MiB", [](auto& b) { b.resize(kMaxPropertyStreamSize + 1); }},
        {"header only", "truncated header", [](auto& b) { b.resize(20); }},
    };
    for (const Corruption& c : cases) {
        auto bytes = Small();
        // Guards the offsets above: if the writer's layout changed, every case would damage the
        // wrong field.
        ASSERT_EQ(bytes.size(), 108u);
        c.apply(bytes);
        PropertySetStream out;
        const Status st = ParsePropertySetStream(bytes.data(), bytes.size(), out);
        // The status must be Corrupt specifically, not just any failure.
        EXPECT_EQ(st.Code, Error::Corrupt) << c.name;
        EXPECT_NE(st.Text.find(c.reason), std::string::npos) << c.name << ": " << st.Text;
    }
}

TEST(PropertySetHostile, HugeCountsInsideValuesAreRefused) {
    // A vector and a dictionary whose element counts claim far more than the section holds.
    PropertySetStream ps = DocSummarySet();
    auto bytes = StreamBytes(ps);
    // The vector's type word (0x101E) followed by its count of 3. The count is 4 bytes further on
    // and is set to 0x40000000.
    const auto vec = Hex("1E10 0000 03000000");
    auto at = std::search(bytes.begin(), bytes.end(), vec.begin(), vec.end());
    ASSERT_NE(at, bytes.end());
    auto broken = bytes;
    PutLe32(broken, static_cast<size_t>(at - bytes.begin()) + 4, 0x40000000u);
    PropertySetStream out;
    EXPECT_EQ(ParsePropertySetStream(broken.data(), broken.size(), out).Code, Error::Corrupt);

    // The dictionary begins with a count of 3 entries, then the first entry's id 2, name length 7
    // and "Sample\0". The test breaks the count at +0 and the first name length at +8, one at a
    // time, each on a fresh copy.
    const auto dict = Hex("03000000 02000000 07000000 53616D706C6500");
    at = std::search(bytes.begin(), bytes.end(), dict.begin(), dict.end());
    ASSERT_NE(at, bytes.end());
    broken = bytes;
    PutLe32(broken, static_cast<size_t>(at - bytes.begin()), 0xFFFFFFFFu);
    EXPECT_EQ(ParsePropertySetStream(broken.data(), broken.size(), out).Code, Error::Corrupt);
    broken = bytes;
    PutLe32(broken, static_cast<size_t>(at - bytes.begin()) + 8, 0x10000000u); // name length
    EXPECT_EQ(ParsePropertySetStream(broken.data(), broken.size(), out).Code, Error::Corrupt);
}

TEST(PropertySetHostile, EveryTruncationIsRefused) {
    const auto full = StreamBytes(DocSummarySet());
    PropertySetStream out;
    ASSERT_TRUE(ParsePropertySetStream(full.data(), full.size(), out).Ok());
    // Every prefix from 0 bytes up to one byte short must fail. The whole stream was checked to
    // parse first, so each failure comes from the truncation.
    for (size_t n = 0; n < full.size(); ++n) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(ParsePropertySetStream(cut.data(), cut.size(), out).Ok()) << "length " << n;
    }
}

TEST(PropertySetHostile, RandomDamageNeverCrashes) {
    const auto full = StreamBytes(DocSummarySet());
    // A fixed seed makes the 3000 damaged streams the same on every run. Each trial overwrites 1
    // to 4 random positions, which may repeat.
    std::mt19937 rng(7);
    int refused = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        auto b = full;
        const int hits = 1 + static_cast<int>(rng() % 4);
        for (int h = 0; h < hits; ++h) b[rng() % b.size()] = static_cast<uint8_t>(rng());
        PropertySetStream out;
        const Status st = ParsePropertySetStream(b.data(), b.size(), out);
        if (!st) ++refused;
        else {
            std::vector<uint8_t> again;
            (void)SerializePropertySetStream(out, again); // whatever was accepted can be written back
        }
    }
    // At least one refusal shows the damage actually reaches the checks instead of landing only in
    // text bytes.
    EXPECT_GT(refused, 0);
}

TEST(PropertySetStorage, StreamOverTheCapIsRefusedBeforeReading) {
    File f;
    ASSERT_TRUE(File::CreateMemory(f).Ok());
    Storage root = f.Root();
    {
        Stream s;
        ASSERT_TRUE(root.CreateStream(kSummaryInformationName, s).Ok());
        const auto head = Small();
        ASSERT_TRUE(s.Write(0, head.data(), head.size()).Ok());
        // A valid 108-byte set followed by zeros up to one byte past the cap. Only the stream's
        // size can be the reason for refusal.
        ASSERT_TRUE(s.SetSize(kMaxPropertyStreamSize + 1).Ok());
    }
    PropertySetStream out;
    EXPECT_EQ(ReadPropertySetStream(root, kSummaryInformationName, out).Code, Error::Corrupt);
    // A missing stream gives NotFound, kept apart from Corrupt.
    EXPECT_EQ(ReadPropertySetStream(root, u"missing", out).Code, Error::NotFound);
}

TEST(PropertySetStorage, RewriteShorterKeepsTheSetReadable) {
    File f;
    ASSERT_TRUE(File::CreateMemory(f).Ok());
    Storage root = f.Root();
    ASSERT_TRUE(WritePropertySetStream(root, kDocSummaryInformationName, DocSummarySet()).Ok());
    PropertySetStream small;
    small.Sections.push_back(Section(FMTID_DocSummaryInformation));
    // Writing a smaller set over a larger one must shrink the stream. Otherwise the old tail would
    // remain after the new bytes.
    ASSERT_TRUE(WritePropertySetStream(root, kDocSummaryInformationName, small).Ok());
    PropertySetStream back;
    ASSERT_TRUE(ReadPropertySetStream(root, kDocSummaryInformationName, back).Ok());
    ASSERT_EQ(back.Sections.size(), 1u);
    // The section kept its code page, yet Properties is empty, so the code page is held in
    // CodePage and not listed as a property.
    EXPECT_TRUE(back.Sections[0].Properties.empty());
    StatInfo info;
    ASSERT_TRUE(root.StatElement(kDocSummaryInformationName, info).Ok());
    // The stream's size equals the new set's serialized size exactly, so none of the old bytes are
    // left.
    EXPECT_EQ(info.Size, StreamBytes(small).size());
}

TEST(PropertySetHostile, NearlyFullStreamOfTinyPropertiesStaysLinear) {
    // About 110,000 properties in just under 2 MiB: a reader that looks for repeated ids by
    // scanning what it has read so far takes seconds here instead of milliseconds.
    PropertySetStream ps;
    ps.Sections.push_back(Section(FMTID_UserDefinedProperties));
    PropertySection& s = ps.Sections[0];
    const uint32_t n = 110000;
    s.Properties.reserve(n);
    // Ids start at 2, past the code page's id 1 seen in the layout test and the dictionary's id 0.
    for (uint32_t i = 0; i < n; ++i) s.Properties.push_back(Property{i + 2, PropVariant::FromI4(static_cast<int32_t>(i))});
    s.Names.reserve(n / 4);
    for (uint32_t i = 0; i < n / 4; ++i) s.Names.emplace_back(i + 2, u"n");
    const auto bytes = StreamBytes(ps);
    ASSERT_LE(bytes.size(), kMaxPropertyStreamSize);
    PropertySetStream back;
    ASSERT_TRUE(ParsePropertySetStream(bytes.data(), bytes.size(), back).Ok());
    EXPECT_EQ(back.Sections[0].Properties.size(), n);
    EXPECT_EQ(back.Sections[0].Names.size(), n / 4);
    // FreeId gives one past the highest id in use: ids 2 to 110001 give 110002.
    EXPECT_EQ(back.Sections[0].FreeId(), n + 2);
}
