#pragma once
// The full measurement file (.kvm): a whole TCSPC lifetime measurement, the instrument state
// that matters for reading it back and every valid prompt and decay. Writing goes through a
// temporary file renamed over the target once complete; reading parses and checks the whole
// file first (FullMeasurementFileReader).
//
// Root layout in creation order: storages Information (empty), Decays, Measurement; stream
// Version ("version 1.0"); Measurement/Type, ADC, Timerange, TACmul, DAQcard; then one storage
// Decays/<n> per curve ("1", "2", ... in save order) with Type, Name, Comment, Runtime, TCal,
// BiasedAmp and Data.
#include "FullMeasurementFileModel.h"
#include "FullMeasurementFileReader.h"
#include <QString>
#include <functional>
#include <memory>

class Storage;

namespace FullMeasurementFile {

// Raises what writing would raise before anything is written (a curve beyond 32767 channels
// or without data).
void Validate(const Model& m);
// The whole layout into an open root storage, property sets stamped with application and user.
void Write(const std::shared_ptr<Storage>& root, const Model& m, const QString& application, const QString& userName);
// Builds the file under its temporary name and renames it over path; onClosed runs between
// the close and the rename. Raises AppError; a failure leaves path as it was.
void WriteFile(const QString& path, const Model& m, const QString& application, const QString& userName,
               const std::function<void()>& onClosed = {});
// Opens the file at path (read-only) and parses it (see Parse). A file that cannot be opened,
// or is no compound file, raises the engine's error as a run-time error.
Model ReadFile(const QString& path, const std::vector<qint16>& allowedADC);

}
