#include "MStorage.h"
#include "Cp1252.h"
#include "Storage.h"
#include "CfbFile.h"
#include "PropertySet.h"
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace MStorage {

namespace {

std::array<Cfb::Clsid, 3> g_formatIds{};
std::once_flag g_formatOnce;

std::shared_ptr<Storage> BindRoot(std::shared_ptr<Cfb::File> file) {
    auto root = std::make_shared<Cfb::Storage>(file->Root());
    auto stg = std::make_shared<Storage>();
    stg->Bind(std::make_shared<StorageObject>(StorageObject{std::move(file), std::move(root), kStorageMode}));
    return stg;
}

std::string NativePath(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

Cfb::PropertySection EmptySection(int propSet, bool fAnsi) {
    Cfb::PropertySection sec;
    sec.FormatId = FormatId(propSet);
    sec.CodePage = fAnsi ? Cfb::CodePages::Ansi1252 : Cfb::CodePages::Unicode;
    return sec;
}

} // namespace

void InitFormatIds() {
    std::call_once(g_formatOnce, [] {
        const char* texts[3] = {"{F29F85E0-4FF9-1068-AB91-08002B27B3D9}", "{D5CDD502-2E9C-101B-9397-08002B2CF9AE}",
                                "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}"};
        for (int i = 0; i < 3; ++i) Cfb::ParseGuid(texts[i], g_formatIds[i]);
    });
}

const Cfb::Clsid& FormatId(int propSet) {
    InitFormatIds();
    return g_formatIds.at(static_cast<size_t>(propSet));
}

std::u16string ToU16(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size()); }
QString FromU16(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

QString SystemReason(const Cfb::Status& status) {
    if (status.SysError == 0) return QString();
    return QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(status.SysError));
}

AppError PlatformError(const Cfb::Status& status, const QString& source) {
    const QString detail = QString::fromStdString(status.Text);
    auto unmapped = [&](quint32 hr, const char* text) {
        return AppError(static_cast<qint32>(hr), source, detail.isEmpty() ? QString::fromLatin1(text) : detail);
    };
    switch (status.Code) {
    case Cfb::Error::None: return AppError(0, source, QString());
    case Cfb::Error::NotFound: return AppError(VbErr::FileNotFound, source, QStringLiteral("File not found"));
    case Cfb::Error::AlreadyExists: return AppError(ErrFileAlreadyExists, source, QStringLiteral("File already exists"));
    case Cfb::Error::FileInUse:
    case Cfb::Error::ElementInUse:
    case Cfb::Error::ReadOnly: return AppError(VbErr::PermissionDenied, source, QStringLiteral("Permission denied"));
    case Cfb::Error::InvalidArgument:
        return AppError(VbErr::InvalidProcedureCall, source, QStringLiteral("Invalid procedure call or argument"));
    case Cfb::Error::Io:
    case Cfb::Error::Broken: {
        AppError e(57, source, QStringLiteral("Device I/O error") + SystemReason(status));
        e.SysError = status.SysError;
        return e;
    }
    case Cfb::Error::Corrupt: return unmapped(0x80030109u, "The compound file is damaged.");
    case Cfb::Error::Truncated: return unmapped(0x80030201u, "The compound file is incomplete.");
    case Cfb::Error::TooLarge: return unmapped(0x80030111u, "The compound file is too large.");
    case Cfb::Error::InvalidName: return unmapped(0x800300FCu, "The name is not valid.");
    case Cfb::Error::Closed: return unmapped(0x80030102u, "The object has been closed.");
    }
    return unmapped(0x80004005u, "Unspecified error");
}

void RaisePlatformError(const Cfb::Status& status, const QString& source) { throw PlatformError(status, source); }

void RaiseNotBound(const QString& source) {
    throw AppError(ErrObjectNotSet, source, QStringLiteral("Object variable or With block variable not set"));
}

std::shared_ptr<Storage> CreateStorageFile(const QString& fileName, bool& created, bool fAnsi, Cfb::Status* failure) {
    auto file = std::make_shared<Cfb::File>();
    std::shared_ptr<Storage> stg;
    // The creation never replaces: an existing file makes it fail (error 58), and that file is
    // opened instead. Asking the engine for a new file in one step leaves no gap between the
    // test and the creation, and never creates a file through a link.
    const Cfb::Status made = Cfb::File::Create(NativePath(fileName), *file, false);
    if (made.Ok()) {
        stg = BindRoot(std::move(file));
    } else if (made.Code == Cfb::Error::AlreadyExists) {
        created = false;
        const Cfb::Status opened = Cfb::File::Open(NativePath(fileName), false, *file);
        if (opened) stg = BindRoot(std::move(file));
        else if (failure) *failure = opened;
    } else if (failure) {
        *failure = made;
    }
    if (!stg) return std::make_shared<Storage>(); // unbound: its first operation fails
    if (created) {
        Cfb::Status sets;
        if (!CreatePropertySets(*stg, fAnsi, &sets)) {
            // A file without its property sets would be refused later for a reason that is
            // not the one (a damaged property set): it goes now, with the reason that holds.
            stg.reset();
            QFile::remove(fileName);
            if (failure) *failure = sets;
            return std::make_shared<Storage>();
        }
    }
    return stg;
}

std::shared_ptr<Storage> OpenStorageFile(const QString& fileName) {
    Cfb::Status why;
    return OpenStorageFile(fileName, why);
}

namespace {
std::shared_ptr<Storage> OpenRoot(const QString& fileName, bool readOnly, Cfb::Status& why) {
    auto file = std::make_shared<Cfb::File>();
    why = Cfb::File::Open(NativePath(fileName), readOnly, *file);
    if (!why) return nullptr;
    return BindRoot(std::move(file));
}
} // namespace

std::shared_ptr<Storage> OpenStorageFile(const QString& fileName, Cfb::Status& why) { return OpenRoot(fileName, false, why); }

std::shared_ptr<Storage> OpenStorageFileForReading(const QString& fileName, Cfb::Status& why) {
    return OpenRoot(fileName, true, why);
}

namespace {

// A file no one has write permission for: its owner chose to keep it as it is.
bool MStorageMarkedReadOnly(const QString& fileName) {
    struct stat st {};
    return ::stat(QFile::encodeName(fileName).constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

// The system refused to open the file for writing, not for reading.
bool MStorageWriteRefused(const Cfb::Status& why) {
    return why.Code == Cfb::Error::Io && (why.SysError == EACCES || why.SysError == EPERM || why.SysError == EROFS);
}

} // namespace

std::shared_ptr<Storage> OpenStorageFileAsAllowed(const QString& fileName, Cfb::Status& why, bool& readOnly) {
    readOnly = MStorageMarkedReadOnly(fileName);
    if (!readOnly) {
        std::shared_ptr<Storage> root = OpenRoot(fileName, false, why);
        if (root || !MStorageWriteRefused(why)) return root;
        readOnly = true;
    }
    return OpenRoot(fileName, true, why);
}

bool CreatePropertySets(Storage& stg, bool fAnsi, Cfb::Status* failure) {
    const auto obj = stg.PlatformStorage();
    if (!obj || !obj->Handle) return false;
    Cfb::Storage& root = *obj->Handle;
    bool ok = true;
    const auto keep = [&](const Cfb::Status& st) {
        if (!st && ok && failure) *failure = st;
        ok = ok && st.Ok();
    };

    Cfb::PropertySetStream summary;
    summary.Sections.push_back(EmptySection(0, fAnsi));
    keep(Cfb::WritePropertySetStream(root, Cfb::kSummaryInformationName, summary));

    Cfb::PropertySetStream docSummary;
    docSummary.Sections.push_back(EmptySection(1, fAnsi));
    keep(Cfb::WritePropertySetStream(root, Cfb::kDocSummaryInformationName, docSummary));

    // The user-defined set is the second section of the document-summary stream.
    keep(CreateUserDefinedSet(root, fAnsi));
    return ok;
}

Cfb::Status CreateUserDefinedSet(Cfb::Storage& root, bool fAnsi) {
    Cfb::PropertySetStream doc;
    const Cfb::Status loaded = Cfb::ReadPropertySetStream(root, Cfb::kDocSummaryInformationName, doc);
    if (Cfb::Status st = AddUserDefinedSet(doc, loaded, fAnsi); !st) return st;
    return Cfb::WritePropertySetStream(root, Cfb::kDocSummaryInformationName, doc);
}

Cfb::Status AddUserDefinedSet(Cfb::PropertySetStream& doc, const Cfb::Status& loaded, bool fAnsi) {
    if (loaded.Code == Cfb::Error::NotFound) doc = Cfb::PropertySetStream();
    else if (!loaded) return loaded;
    if (doc.Sections.empty() || doc.Sections.front().FormatId != FormatId(1))
        doc.Sections.insert(doc.Sections.begin(), EmptySection(1, fAnsi));
    doc.Sections.resize(1);
    doc.Sections.push_back(EmptySection(2, fAnsi));
    return {};
}

// ---- value helpers -----------------------------------------------------------------------

QString PtrToString(const void*& ptr, bool fFree, bool fUnicode) {
    if (!ptr) return QString();
    QString text;
    if (fUnicode) {
        const char16_t* p = static_cast<const char16_t*>(ptr);
        qsizetype n = 0;
        while (p[n]) ++n;
        text = QString::fromUtf16(p, n);
    } else {
        const char* p = static_cast<const char*>(ptr);
        text = Cp1252::Decode(QByteArray(p, static_cast<qsizetype>(std::strlen(p))));
    }
    if (fFree) {
        std::free(const_cast<void*>(ptr));
        ptr = nullptr;
    }
    return text;
}

void StringToPropVariant(const QString& text, Cfb::PropVariant& value, bool fUnicode) {
    value = Cfb::PropVariant::FromText(ToU16(text), fUnicode ? Cfb::Vt::Lpwstr : Cfb::Vt::Lpstr);
}

QString PropVariantToString(Cfb::PropVariant& value) {
    QString text;
    if (value.Type == Cfb::Vt::Lpstr || value.Type == Cfb::Vt::Lpwstr || value.Type == Cfb::Vt::Bstr)
        text = FromU16(value.Text);
    value.Clear();
    return text;
}

namespace {
constexpr qint64 kFileTimeEpochMs = 11644473600000LL; // 1601-01-01 to 1970-01-01
}

VbDate PropVariantToDate(Cfb::PropVariant& value) {
    VbDate date;
    if (value.Type == Cfb::Vt::Filetime) {
        const qint64 ms = static_cast<qint64>(value.FileTime / 10000) - kFileTimeEpochMs;
        date = VbDate::FromDateTime(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime());
    }
    value.Clear();
    return date;
}

void DateToPropVariant(const VbDate& date, Cfb::PropVariant& value) {
    const QDateTime t = date.ToDateTime();
    const qint64 ms = t.isValid() ? t.toMSecsSinceEpoch() + kFileTimeEpochMs : 0;
    value = Cfb::PropVariant::FromFileTime(ms > 0 ? static_cast<quint64>(ms) * 10000 : 0);
}

VbArray<QString> PropVariantToStringArray(Cfb::PropVariant& value, bool fUnicode) {
    VbArray<QString> items;
    const uint16_t want = Cfb::Vt::Vector | (fUnicode ? Cfb::Vt::Lpwstr : Cfb::Vt::Lpstr);
    if (value.Type == want) {
        items.ReDim(0, static_cast<qint32>(value.Texts.size()) - 1);
        for (size_t i = 0; i < value.Texts.size(); ++i) items(static_cast<qint32>(i)) = FromU16(value.Texts[i]);
    }
    value.Clear();
    return items;
}

void StringArrayToPropVariant(const VbArray<QString>& items, Cfb::PropVariant& value) {
    value.Clear();
    value.Type = Cfb::Vt::Vector | Cfb::Vt::Lpstr;
    for (const QString& s : items) value.Texts.push_back(ToU16(s));
}

Cfb::Batch WriteUnit(const Storage* stg) {
    const std::shared_ptr<StorageObject> o = stg ? stg->PlatformStorage() : nullptr;
    if (!o || !o->File || !o->File->IsOpen()) return Cfb::Batch();
    return Cfb::Batch(*o->File);
}

} // namespace MStorage
