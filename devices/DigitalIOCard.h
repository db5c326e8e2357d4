#pragma once
// The 32-line digital I/O card (PCI-7200) that carries the stepper-motor box. The card is
// reached through one of two driver libraries of its maker, chosen once by Settings\UseDASK
// when the box is made: the older card library (7200.dll) or the DASK library (Pci-Dask.dll).
// Each library is a table of its routines, so the program can be given the real one, the
// simulated motor box (SimMotorBox) or a test's recording fake. A routine left empty means the
// library could not be found or loaded.
//
// Only four operations are used: open the card, write an output line, read an input line,
// close the card. Lines are 0-31, values 0 or 1; what a line write or read returns is not
// looked at. Opening failures end the program (see Open of each route).
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace DigitalIO {

// The older card library's routines.
struct Library7200 {
    // W_7200_Initial(card number, two outputs nobody reads): 0 on success, else an error code.
    std::function<qint16(qint16 cardNumber)> W_7200_Initial;
    std::function<qint16(quint8 line, qint16 value)> W_7200_DO_Channel;
    std::function<qint16(quint8 line, qint16& value)> W_7200_DI_Channel;
    std::function<qint16(qint16 cardNumber)> W_7200_Exit;
    bool Loaded() const { return static_cast<bool>(W_7200_Initial); }
};

// The DASK library's routines.
struct LibraryDask {
    // Register_Card(card type, card number): a card handle 0-31, anything else is an error.
    std::function<qint16(quint16 cardType, quint16 cardNumber)> Register_Card;
    std::function<qint16(quint16 handle, quint16 port, quint16 line, quint16 value)> DO_WriteLine;
    std::function<qint16(quint16 handle, quint16 port, quint16 line, quint16& value)> DI_ReadLine;
    std::function<qint16(quint16 handle)> Release_Card;
    bool Loaded() const { return static_cast<bool>(Register_Card); }
};

// The libraries of this computer. The maker ships neither for this platform, so both are
// empty here: a configuration with a real motor box ends at start with the missing-library box.
Library7200 SystemLibrary7200();
LibraryDask SystemLibraryDask();

// "PCI-7200 Card Error: [code] NAME" for the card library's error codes 0-40; other codes give
// the name "Unknown Error Number [code]". Codes are bytes.
QString ErrorText(qint32 code);

// What the motor box needs of the card, whichever library carries it.
class CardLines {
public:
    virtual ~CardLines() = default;
    // Opens the card; a card that cannot be opened ends the program (never returns then).
    virtual void Open() = 0;
    virtual void WriteLine(quint8 line, quint8 value) = 0;
    virtual quint8 ReadLine(quint8 line) = 0;
    virtual void Close() = 0;
};

// The older card library's route (M7200Control).
class Card7200 : public CardLines {
public:
    explicit Card7200(Library7200 library) : m_lib(std::move(library)) {}
    // One attempt: 1 opened, 0 refused (logged with its error text), -1 the library is missing.
    qint32 pInitCard();
    // Up to five attempts. A missing library, or five refusals, end the program through the
    // fatal close (devices released, log flushed) after their box.
    bool InitCard();
    // Closes the card; a failure is logged only. The opened flag stays set.
    void TermCard();
    bool CardInitialised() const { return m_initialised; }

    void Open() override {
        if (!m_initialised) InitCard();
    }
    void WriteLine(quint8 line, quint8 value) override;
    quint8 ReadLine(quint8 line) override;
    void Close() override { TermCard(); }

    static constexpr qint32 kAttempts = 5;

private:
    Library7200 m_lib;
    bool m_initialised = false;
};

// The DASK route (M7200_DASK): card type 5, card number 0, port 0.
class CardDask : public CardLines {
public:
    explicit CardDask(LibraryDask library) : m_lib(std::move(library)) {}
    // Registers the card and keeps its handle; a missing library or a handle outside 0-31 ends
    // the program through the fatal route.
    void InitCard();
    void ReleaseCard();
    qint16 Handle() const { return m_handle; }

    void Open() override { InitCard(); }
    void WriteLine(quint8 line, quint8 value) override;
    quint8 ReadLine(quint8 line) override;
    void Close() override { ReleaseCard(); }

    static constexpr quint16 kCardType = 5;

private:
    LibraryDask m_lib;
    qint16 m_handle = -1;
};

// The route Settings\UseDASK chooses.
std::unique_ptr<CardLines> MakeCard(bool useDask, Library7200 lib7200, LibraryDask libDask);

} // namespace DigitalIO
