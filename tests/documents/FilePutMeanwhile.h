#pragma once
// Another writer's file put at a writer's temporary name while the program's box about an
// earlier leftover there is up: the creation that follows finds a file it did not expect, and the
// system gives no reason for it; the box names that file as what stands in the way.
#include "MStorage.h"
#include "ScriptedPrompt.h"
#include "Storage.h"
#include <QFile>
#include <functional>
#include <utility>
#include <gtest/gtest.h>

// A prompt that runs WhileShown once, while its next message box is up.
class PuttingPrompt : public Ui::ScriptedPrompt {
public:
    std::function<void()> WhileShown;
    int MsgBox(const QString& text, int style, const QString& title) override {
        if (WhileShown) std::exchange(WhileShown, nullptr)();
        return ScriptedPrompt::MsgBox(text, style, title);
    }
};

// The bytes of the file at path ("<missing>" when it cannot be read).
inline QByteArray PutFileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// What is put at the temporary name: another writer's whole compound file, or a file of some
// other kind (one the creation cannot even open).
enum class PutKind { CompoundFile, TextFile };

// A leftover at temp holding a measured decay, as a writer killed mid-scan leaves it; then, while
// the prompt's next box is up (the leftover's), a file of `kind` is put there and its bytes kept
// in `put`.
inline void PutAnotherFileAfterTheLeftoversBox(PuttingPrompt& prompt, const QString& temp, QByteArray& put,
                                               PutKind kind = PutKind::CompoundFile) {
    {
        bool created = true;
        const std::shared_ptr<Storage> leftover = MStorage::CreateStorageFile(temp, created, true);
        ASSERT_TRUE(leftover->IsBound());
        leftover->CreateStorage(QStringLiteral("Decays"))->CreateStream(QStringLiteral("1"))->WriteData(QVariant::fromValue(qint32(1)));
    }
    prompt.WhileShown = [&prompt, temp, &put, kind] {
        if (kind == PutKind::TextFile) {
            QFile other(temp);
            ASSERT_TRUE(other.open(QIODevice::NewOnly));
            other.write("notes of another program\n");
        } else {
            bool created = true;
            const std::shared_ptr<Storage> other = MStorage::CreateStorageFile(temp, created, true);
            ASSERT_TRUE(other->IsBound() && created);
            other->CreateStorage(QStringLiteral("Decays"));
        }
        put = PutFileBytes(temp);
    };
    prompt.QueueMsgBox(Ui::OK);   // the leftover kept
    prompt.QueueMsgBox(Ui::OK);   // the creation refused
}

// For each kind of file put at temp while the leftover's box is up (the leftover, the box and the
// file as PutAnotherFileAfterTheLeftoversBox makes them): `create` runs with the prompt that saw
// the boxes and the bytes put.
template <class Create>
void ForEachFilePutMeanwhile(const QString& temp, Create create) {
    for (const PutKind kind : {PutKind::CompoundFile, PutKind::TextFile}) {
        SCOPED_TRACE(static_cast<int>(kind));
        QFile::remove(temp);
        QByteArray put;
        PuttingPrompt putting;
        PutAnotherFileAfterTheLeftoversBox(putting, temp, put, kind);
        if (::testing::Test::HasFatalFailure()) return;
        create(putting, put);
    }
}
