#pragma once
// A numbered error with a source, thrown where the program raises an error and caught where
// a procedure has an error handler. Numbers keep the values the program has always used
// (13 type mismatch, 26001 registry access, ...), so handlers and logs read the same.
#include <QString>
#include <exception>
#include <string>

class AppError : public std::exception {
public:
    AppError(qint32 number, QString source, QString description)
        : Number(number), Source(std::move(source)), Description(std::move(description)),
          m_what(QStringLiteral("%1 (%2): %3").arg(Number).arg(Source, Description).toStdString()) {}

    const char* what() const noexcept override { return m_what.c_str(); }

    qint32 Number;
    QString Source;
    QString Description;
    // The system's error number (errno) behind a refused read or write, 0 when none was given:
    // what lets a message tell a full disk from a folder this user may not write.
    int SysError = 0;

private:
    std::string m_what;
};

// Error numbers of the run-time that callers test for.
namespace VbErr {
constexpr qint32 InvalidProcedureCall = 5;
constexpr qint32 Overflow = 6;
constexpr qint32 SubscriptOutOfRange = 9;
constexpr qint32 DivisionByZero = 11;
constexpr qint32 TypeMismatch = 13;
constexpr qint32 FileNotFound = 53;
constexpr qint32 FileAlreadyOpen = 55;
constexpr qint32 PermissionDenied = 70;
constexpr qint32 PathNotFound = 76;
constexpr qint32 ObjectError = static_cast<qint32>(0x80040000u); // vbObjectError
// A toolbar's or status bar's collection asked for a key or index it does not hold.
constexpr qint32 ElementNotFound = 35601;
}
