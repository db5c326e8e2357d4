#pragma once
// Helpers shared by the compound-file engine tests: a model of the expected contents, a dump
// of what a file holds, and byte patterns.
#include "CfbFile.h"
#include <QString>
#include <QByteArray>
#include <QStringList>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace CfbTest {

std::u16string U(const std::string& s);
std::string N(const std::u16string& s); // ASCII view of a name, for messages

struct NameLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const { return Cfb::CompareNames(a, b) < 0; }
};

// Expected contents: a storage holds children in the format's order; a stream holds bytes.
struct Node {
    bool IsStorage = true;
    std::string Data;
    std::map<std::u16string, Node, NameLess> Kids;
};

// Reads the whole tree of a file (names, kinds, stream bytes) into a Node.
Node Dump(Cfb::File& f);
Node DumpStorage(Cfb::Storage& s);
// Empty when equal, else the first difference.
std::string Diff(const Node& expected, const Node& actual, const std::string& path = "/");

std::string Pattern(size_t n, uint32_t seed);
std::string ReadAll(Cfb::Stream& s);
// Opens a chain of storages below the root; the returned vector keeps them open.
bool OpenPath(Cfb::File& f, const std::vector<std::u16string>& path, std::vector<Cfb::Storage>& chain);

// Writes a whole file from a model (used to build fixtures).
void WriteTree(Cfb::Storage& s, const Node& n);

std::string ProblemsText(const std::vector<std::string>& p);
// python3 with olefile, or empty when none is installed.
QString PythonWithOlefile();

std::string Md5(const std::string& s);
// "F path size md5" per stream and "D path" per storage, sorted.
void Describe(const Node& n, const std::string& prefix, std::set<std::string>& out);
// Runs a program to its end (at most a minute); anything on its standard error is a failure.
QByteArray RunTool(const QString& prog, const QStringList& args, int* exitCode = nullptr);
// What python3-olefile reads from a file, in the lines of Describe.
std::set<std::string> OlefileView(const std::string& path);
// The same for several files in one run of the interpreter, in the order given.
std::vector<std::set<std::string>> OlefileViews(const std::vector<std::string>& paths);

} // namespace CfbTest
