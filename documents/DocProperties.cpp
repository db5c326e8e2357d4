/*
 * Reads and writes the properties of a compound document: set 0 is the summary information stream,
 * while sets 1 and 2 are the document-summary section and the user-defined section of the
 * document-summary stream. Every access loads a set's stream into a local PropertySetStream, finds
 * the section, converts between QVariant and PropVariant, and stores the stream back whole. A
 * binding made by BindToFile is transacted: stored streams are kept as serialized bytes in
 * m_staged, and LoadStream reads those first, so reads see unsaved writes. Save writes the staged
 * bytes into the file and flushes it, while Revert and CloseFile drop them. A binding made by
 * BindToStorage writes straight to the storage. The named accessors are built by macros on
 * GetText, GetLong and GetDate.
 */
#include "DocProperties.h"
#include "MStorage.h"
#include "Storage.h"
#include "Vb.h"
#include "CfbFile.h"
#include "OwnFileRead.h"
#include "PropertySet.h"
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <unordered_map>

namespace {

const QString kSource = QStringLiteral("DocProperties");

// Sets 1 and 2 share the document-summary stream and differ only in their section's format id.
const char16_t* StreamOfSet(qint32 propSet) {
    return propSet == 0 ? Cfb::kSummaryInformationName : Cfb::kDocSummaryInformationName;
}

// A Name that is a number, or text that reads as one, addresses the property by id.
bool NumericName(const QVariant& name, quint32& id) {
    // Integer types are truncated to 32 bits. Floating values and text go through Vb::CLng, so "5"
    // addresses id 5. Text that CDbl or CLng refuses, such as "Author", raises AppError, which is
    // caught, and the text is then looked up as a name. Blank text is always a name.
    const int t = name.metaType().id();
    switch (t) {
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::UChar: case QMetaType::SChar:
    case QMetaType::Char: case QMetaType::Long: case QMetaType::ULong:
        id = static_cast<quint32>(name.toLongLong());
        return true;
    case QMetaType::Float: case QMetaType::Double:
        id = static_cast<quint32>(Vb::CLng(name.toDouble()));
        return true;
    case QMetaType::QString: {
        const QString s = name.toString();
        if (s.trimmed().isEmpty()) return false;
        try {
            id = static_cast<quint32>(Vb::CLng(Vb::CDbl(s)));
            return true;
        } catch (const AppError&) {
            return false;
        }
    }
    default:
        return false;
    }
}

// Types whose value ToVariant reads as a number and returns as a 32-bit integer.
bool IsNumericType(uint16_t t) {
    using namespace Cfb;
    switch (t) {
    case Vt::I1: case Vt::I2: case Vt::I4: case Vt::I8: case Vt::Ui1: case Vt::Ui2: case Vt::Ui4:
    case Vt::Ui8: case Vt::Int: case Vt::Uint: case Vt::Error: case Vt::R4: case Vt::R8: case Vt::Cy:
    case Vt::Date:
        return true;
    default:
        return false;
    }
}

// Step 4 of a read: the stored value as the program sees it. Out-of-range numbers raise here
// and are swallowed by the caller.
QVariant ToVariant(Cfb::PropVariant& v) {
    using namespace Cfb;
    QVariant result;
    if (v.Type == Vt::Bool) {
        result = QVariant(v.Int != 0);
    } else if (v.Type == Vt::Lpstr || v.Type == Vt::Lpwstr || v.Type == Vt::Bstr) {
        result = QVariant(MStorage::PropVariantToString(v));
    } else if (v.Type == Vt::Filetime) {
        result = QVariant::fromValue(MStorage::PropVariantToDate(v));
    } else if (v.Type == Vt::Cf) {
        // clipboard data (a thumbnail): not offered
    } else if (v.Type == (Vt::Vector | Vt::Lpstr) || v.Type == (Vt::Vector | Vt::Lpwstr)) {
        result = QVariant::fromValue(MStorage::PropVariantToStringArray(v, v.Type == (Vt::Vector | Vt::Lpwstr)));
    } else if (IsNumericType(v.Type)) {
        // Integer types hold their value in Int. Currency is scaled by 10000, so a stored
        // 123450000 reads as 12345. Ui8 is reread as unsigned so that a large value does not turn
        // negative before CLng.
        double x = static_cast<double>(v.Int);
        if (v.Type == Vt::R4 || v.Type == Vt::R8 || v.Type == Vt::Date) x = v.Real;
        else if (v.Type == Vt::Cy) x = static_cast<double>(v.Int) / 10000.0;
        else if (v.Type == Vt::Ui8) x = static_cast<double>(static_cast<uint64_t>(v.Int));
        result = QVariant(Vb::CLng(x));
    }
    // Clearing changes only the caller's loaded copy of the section, which is not stored back on a
    // read.
    v.Clear();
    return result;
}

// Step 3 of a write.
Cfb::PropVariant FromVariant(const QVariant& value) {
    using namespace Cfb;
    PropVariant v;
    const QMetaType type = value.metaType();
    switch (type.id()) {
    // An empty QVariant writes an empty PropVariant.
    case QMetaType::UnknownType: break; // empty stays empty
    case QMetaType::QString: MStorage::StringToPropVariant(value.toString(), v, false); break;
    case QMetaType::QDateTime: MStorage::DateToPropVariant(VbDate::FromDateTime(value.toDateTime()), v); break;
    case QMetaType::Bool: v = PropVariant::FromBool(value.toBool()); break;
    case QMetaType::Short: v.Type = Vt::I2; v.Int = value.value<qint16>(); break;
    case QMetaType::Int: v.Type = Vt::I4; v.Int = value.toInt(); break;
    case QMetaType::UChar: v.Type = Vt::Ui1; v.Int = value.value<quint8>(); break;
    case QMetaType::LongLong: v.Type = Vt::I8; v.Int = value.toLongLong(); break;
    case QMetaType::Float: v.Type = Vt::R4; v.Real = value.toFloat(); break;
    case QMetaType::Double: v.Type = Vt::R8; v.Real = value.toDouble(); break;
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        MStorage::StringArrayToPropVariant(VbArray<QString>::FromVector(std::vector<QString>(list.begin(), list.end())), v);
        break;
    }
    default:
        if (type == QMetaType::fromType<VbDate>()) MStorage::DateToPropVariant(value.value<VbDate>(), v);
        else if (type == QMetaType::fromType<VbCurrency>()) { v.Type = Vt::Cy; v.Int = value.value<VbCurrency>().Scaled; }
        else if (type == QMetaType::fromType<VbArray<QString>>()) MStorage::StringArrayToPropVariant(value.value<VbArray<QString>>(), v);
        else throw AppError(VbErr::TypeMismatch, kSource, QStringLiteral("Type mismatch"));
        break;
    }
    return v;
}

} // namespace

DocProperties::DocProperties() { MStorage::InitFormatIds(); }

DocProperties::~DocProperties() { CloseFile(); }

// Every read and write except EnumProperties requires a binding first.
void DocProperties::RequireBound() const {
    if (!m_stg) throw AppError(ErrFileClosed, kSource, QStringLiteral("The file is closed."));
}

Cfb::Status DocProperties::LoadStream(const std::u16string& name, Cfb::PropertySetStream& out) const {
    if (m_transacted) {
        // A stream staged since the last Save takes precedence over the copy in the file.
        auto it = m_staged.find(name);
        if (it != m_staged.end()) return Cfb::ParsePropertySetStream(it->second.data(), it->second.size(), out);
    }
    return Cfb::ReadPropertySetStream(*m_stg->Handle, name, out);
}

Cfb::Status DocProperties::StoreStream(const std::u16string& name, const Cfb::PropertySetStream& in) {
    // The whole stream is serialized and replaces any earlier staged copy of the same name.
    // Nothing reaches the file until CommitBound.
    if (m_transacted) {
        std::vector<uint8_t> bytes;
        if (Cfb::Status st = Cfb::SerializePropertySetStream(in, bytes); !st) return st;
        m_staged[name] = std::move(bytes);
        return {};
    }
    return Cfb::WritePropertySetStream(*m_stg->Handle, name, in);
}

Cfb::PropertySection* DocProperties::OpenSet(qint32 propSet, Cfb::PropertySetStream& stream, Cfb::Status& status) const {
    // A set number outside 0 to 2 is reported as NotFound without touching the file.
    if (propSet < 0 || propSet > 2) {
        status = Cfb::Status{Cfb::Error::NotFound, "No such property set"};
        return nullptr;
    }
    status = LoadStream(StreamOfSet(propSet), stream);
    if (!status) return nullptr;
    // The document-summary set leads its stream; the user-defined set follows it.
    Cfb::PropertySection* sec = stream.Section(MStorage::FormatId(propSet));
    if (!sec) status = Cfb::Status{Cfb::Error::NotFound, "The property set does not exist"};
    return sec;
}

void DocProperties::CommitBound() {
    if (m_transacted) {
        for (const auto& [name, bytes] : m_staged) {
            Cfb::Stream s;
            // A stream that already exists is opened instead. It is written from offset 0 and then
            // resized to the new length, so a 600-byte stream rewritten with 400 bytes loses its
            // old tail.
            Cfb::Status st = m_stg->Handle->CreateStream(name, s, false);
            if (st.Code == Cfb::Error::AlreadyExists) st = m_stg->Handle->OpenStream(name, s);
            if (st) st = s.Write(0, bytes.data(), bytes.size());
            if (st) st = s.SetSize(bytes.size());
            // A failure raises partway, and the streams not yet written stay staged.
            if (!st) MStorage::RaisePlatformError(st, kSource);
        }
        m_staged.clear();
    }
    if (const Cfb::Status st = m_stg->File->Flush(); !st) MStorage::RaisePlatformError(st, kSource);
}

void DocProperties::CloseFile() {
    // Staged writes are dropped unsaved, so closing without Save loses them.
    m_staged.clear();
    m_transacted = false;
    m_stg.reset();
}

QVariant DocProperties::GetPropertyByName(qint32 propSet, const QVariant& name) {
    RequireBound();
    Cfb::PropertySetStream stream;
    Cfb::Status st;
    Cfb::PropertySection* sec = OpenSet(propSet, stream, st);
    // A missing set raises, but a missing property, or a value that cannot be converted, gives an
    // empty QVariant.
    if (!sec) throw AppError(ErrNoPropertySet, kSource, QStringLiteral("The property set does not exist."));
    try {
        quint32 id = 0;
        if (!NumericName(name, id)) {
            const auto found = sec->IdOfName(MStorage::ToU16(name.toString()));
            if (!found) return QVariant();
            id = *found;
        }
        Cfb::Property* p = sec->Find(id);
        if (!p) return QVariant();
        return ToVariant(p->Value);
    } catch (const AppError&) {
        return QVariant();
    }
}

void DocProperties::SetPropertyByName(qint32 propSet, const QVariant& name, const QVariant& value) {
    RequireBound();
    // A set number outside 0 to 2 raises before any load.
    if (propSet < 0 || propSet > 2) MStorage::RaiseNotBound(kSource); // no set object to write to
    Cfb::PropertySetStream stream;
    Cfb::Status st;
    Cfb::PropertySection* sec = OpenSet(propSet, stream, st);
    // Only the user-defined set is created when it is missing. It is committed at once, so a later
    // Revert keeps the empty set, and the section is then reopened from the new stream.
    if (!sec && propSet == 2) {
        // Created as an ANSI set, and the storage committed so that it lasts.
        Cfb::PropertySetStream doc;
        const Cfb::Status loaded = LoadStream(Cfb::kDocSummaryInformationName, doc);
        if (Cfb::Status cs = MStorage::AddUserDefinedSet(doc, loaded, true); !cs) MStorage::RaisePlatformError(cs, kSource);
        if (Cfb::Status cs = StoreStream(Cfb::kDocSummaryInformationName, doc); !cs)
            MStorage::RaisePlatformError(cs, kSource);
        CommitBound();
        sec = OpenSet(propSet, stream, st);
    }
    // A missing set 0 or 1 raises with OpenSet's NotFound status.
    if (!sec) MStorage::RaisePlatformError(st, kSource);

    // The value is converted before an id is chosen, so a type mismatch raises before a new name
    // enters the dictionary.
    Cfb::PropVariant v = FromVariant(value);
    quint32 id = 0;
    if (!NumericName(name, id)) {
        const std::u16string text = MStorage::ToU16(name.toString());
        if (const auto found = sec->IdOfName(text)) {
            id = *found;
        } else {
            // An unknown name gets a free id and a dictionary entry in the same section.
            id = sec->FreeId();
            sec->SetName(id, text);
        }
    }
    // The dictionary and code-page ids hold the set's own structure and are refused as targets.
    if (id == Cfb::PropId::Dictionary || id == Cfb::PropId::CodePage)
        MStorage::RaisePlatformError(Cfb::Status{Cfb::Error::InvalidArgument, "Reserved property id"}, kSource);
    sec->Set(id, std::move(v));
    // In a file binding, this only stages the stream until Save.
    if (Cfb::Status ws = StoreStream(StreamOfSet(propSet), stream); !ws) MStorage::RaisePlatformError(ws, kSource);
}

void DocProperties::EnumProperties(qint32 propSet, VbArray<QVariant>& propNames) {
    // Without a binding, or when the set cannot be opened, propNames is left as it was. Errors are
    // swallowed, so this call never raises.
    if (!m_stg) return;
    try {
        Cfb::PropertySetStream stream;
        Cfb::Status st;
        const Cfb::PropertySection* sec = OpenSet(propSet, stream, st);
        if (!sec) return;
        std::vector<quint32> ids;
        for (const Cfb::Property& p : sec->Properties)
            if (p.Id != Cfb::PropId::Dictionary && p.Id != Cfb::PropId::CodePage && p.Id < 0x80000000u) ids.push_back(p.Id);
        std::sort(ids.begin(), ids.end());
        std::unordered_map<quint32, const std::u16string*> names;
        for (const auto& [id, text] : sec->Names) names.emplace(id, &text);
        propNames.Erase();
        for (quint32 id : ids) {
            propNames.ReDimPreserve(propNames.Count());
            const auto name = names.find(id);
            // Each element is the property's dictionary name, or its id as a qint32 when it has no
            // name.
            propNames(propNames.UBound()) = name != names.end() ? QVariant(MStorage::FromU16(*name->second))
                                                                : QVariant(static_cast<qint32>(id));
        }
    } catch (const AppError&) {
    } catch (const std::exception&) {
    }
}

void DocProperties::Revert() {
    RequireBound();
    // Only staged writes are dropped. A storage binding writes directly and has nothing to revert.
    m_staged.clear();
}

void DocProperties::Save() {
    RequireBound();
    CommitBound();
}

void DocProperties::BindToFile(const QString& fileName) {
    // Any earlier binding is released first, so a failure below leaves the object unbound.
    CloseFile();
    // Is it a compound file at all? A missing or unreadable file is the question failing.
    // Its start, read without waiting from a regular file only: a named pipe would hold the
    // window for good.
    const OwnFileRead::Result head = OwnFileRead::ReadHead(fileName, 8);
    // A missing file raises NotFound. A path that is not a regular file raises Io, with EISDIR for
    // a directory. Any other failed read raises ReadOnly.
    if (head.What == OwnFileRead::Outcome::Missing) MStorage::RaisePlatformError(Cfb::Status{Cfb::Error::NotFound, ""}, kSource);
    if (head.What == OwnFileRead::Outcome::NotAFile)
        MStorage::RaisePlatformError(Cfb::Status{Cfb::Error::Io, OwnFileRead::Why(head).toStdString(), S_ISDIR(head.Stat.st_mode) ? EISDIR : 0},
                                     kSource);
    if (head.What != OwnFileRead::Outcome::Read) MStorage::RaisePlatformError(Cfb::Status{Cfb::Error::ReadOnly, ""}, kSource);
    static const QByteArray kSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // A file whose first eight bytes differ from the compound-file signature raises
    // ErrNotStructuredStorage before Cfb opens it.
    if (head.Bytes != kSignature)
        throw AppError(ErrNotStructuredStorage, kSource, fileName + QStringLiteral(" is not a structured storage file."));
    auto file = std::make_shared<Cfb::File>();
    if (const Cfb::Status st = Cfb::File::Open(QFile::encodeName(fileName).toStdString(), false, *file); !st)
        MStorage::RaisePlatformError(st, kSource);
    auto root = std::make_shared<Cfb::Storage>(file->Root());
    m_stg = std::make_shared<StorageObject>(StorageObject{std::move(file), std::move(root),
                                                          MStorage::STGM_TRANSACTED | MStorage::STGM_SHARE_DENY_WRITE |
                                                              MStorage::STGM_READWRITE});
    // From here on, writes are staged until Save.
    m_transacted = true;
}

void DocProperties::BindToStorage(const std::shared_ptr<Storage>& stg) {
    CloseFile();
    // A null storage leaves the object unbound. Since CloseFile cleared m_transacted, writes go
    // straight to the storage.
    if (stg) m_stg = stg->PlatformStorage();
}

// ---- named properties --------------------------------------------------------------------

QString DocProperties::GetText(qint32 propSet, quint32 id) {
    // The id is passed as a qint32 so that NumericName takes it as an id and not as a name.
    const QVariant v = GetPropertyByName(propSet, static_cast<qint32>(id));
    if (!v.isValid()) return QString();
    if (v.metaType().id() == QMetaType::QString) return v.toString();
    // A value that is not text, such as a number, is converted with Vb::CStr. A missing value
    // gives an empty string.
    return Vb::CStr(v);
}

qint32 DocProperties::GetLong(qint32 propSet, quint32 id) {
    const QVariant v = GetPropertyByName(propSet, static_cast<qint32>(id));
    switch (v.metaType().id()) {
    case QMetaType::UnknownType: return 0;
    case QMetaType::Int: return v.toInt();
    // True is -1, as in VB. Text goes through Vb::CLng and can raise, while dates, arrays and
    // other types give 0.
    case QMetaType::Bool: return v.toBool() ? -1 : 0;
    case QMetaType::QString: return Vb::CLng(v.toString());
    default: return 0;
    }
}

VbDate DocProperties::GetDate(qint32 propSet, quint32 id) {
    const QVariant v = GetPropertyByName(propSet, static_cast<qint32>(id));
    // Only a VbDate value is returned. Anything else, including a missing property, gives a
    // default VbDate.
    if (v.metaType() == QMetaType::fromType<VbDate>()) return v.value<VbDate>();
    return VbDate{};
}

// Each macro defines a getter and a Set setter for one fixed set and id. The text setter stores a
// string, the long setter an I4 and the date setter a VbDate.
#define KV_TEXT_PROPERTY(Prop, PS, Id)                                                   \
    QString DocProperties::Prop() { return GetText(PS, Id); }                           \
    void DocProperties::Set##Prop(const QString& v) { SetPropertyByName(PS, static_cast<qint32>(Id), v); }
#define KV_LONG_PROPERTY(Prop, PS, Id)                                                   \
    qint32 DocProperties::Prop() { return GetLong(PS, Id); }                            \
    void DocProperties::Set##Prop(qint32 v) { SetPropertyByName(PS, static_cast<qint32>(Id), v); }
#define KV_DATE_PROPERTY(Prop, PS, Id)                                                   \
    VbDate DocProperties::Prop() { return GetDate(PS, Id); }                            \
    void DocProperties::Set##Prop(const VbDate& v) { SetPropertyByName(PS, static_cast<qint32>(Id), QVariant::fromValue(v)); }

// Set 0 entries are looked up in the summary information stream and set 1 entries in the
// document-summary section.
KV_TEXT_PROPERTY(Author, 0, Cfb::PropId::Author)
KV_TEXT_PROPERTY(Title, 0, Cfb::PropId::Title)
KV_TEXT_PROPERTY(Category, 1, Cfb::PropId::Category)
KV_TEXT_PROPERTY(Company, 1, Cfb::PropId::Company)
KV_TEXT_PROPERTY(PresentationTarget, 1, Cfb::PropId::PresFormat)
KV_LONG_PROPERTY(Bytes, 1, Cfb::PropId::ByteCount)
KV_LONG_PROPERTY(Lines, 1, Cfb::PropId::LineCount)
KV_LONG_PROPERTY(Paragraphs, 1, Cfb::PropId::ParCount)
KV_LONG_PROPERTY(Slides, 1, Cfb::PropId::SlideCount)
KV_LONG_PROPERTY(Notes, 1, Cfb::PropId::NoteCount)
KV_LONG_PROPERTY(HiddenSlides, 1, Cfb::PropId::HiddenCount)
KV_LONG_PROPERTY(MMClips, 1, Cfb::PropId::MmClipCount)
KV_TEXT_PROPERTY(Application, 0, Cfb::PropId::AppName)
KV_LONG_PROPERTY(Chars, 0, Cfb::PropId::CharCount)
KV_TEXT_PROPERTY(Comments, 0, Cfb::PropId::Comments)
KV_DATE_PROPERTY(CreateDate, 0, Cfb::PropId::CreateDtm)
KV_DATE_PROPERTY(EditingTime, 0, Cfb::PropId::EditTime)
KV_TEXT_PROPERTY(Keywords, 0, Cfb::PropId::Keywords)
KV_TEXT_PROPERTY(LastSavedBy, 0, Cfb::PropId::LastAuthor)
KV_DATE_PROPERTY(PrintDate, 0, Cfb::PropId::LastPrinted)
KV_DATE_PROPERTY(LastSaveDate, 0, Cfb::PropId::LastSaveDtm)
KV_TEXT_PROPERTY(Subject, 0, Cfb::PropId::Subject)
KV_TEXT_PROPERTY(Template, 0, Cfb::PropId::Template)
KV_LONG_PROPERTY(Pages, 0, Cfb::PropId::PageCount)
KV_LONG_PROPERTY(Words, 0, Cfb::PropId::WordCount)
KV_TEXT_PROPERTY(Revision, 0, Cfb::PropId::RevNumber)

#undef KV_TEXT_PROPERTY
#undef KV_LONG_PROPERTY
#undef KV_DATE_PROPERTY
