#pragma once
// The set-up every microscope measurement shares: InitMicroscopeSingle (the single points: TCSPC
// 13, Fast MCS 17, FRAP 19) gives the tree a provisional root, loads the card's presets and
// builds the hardware tree, tools and status bar; InitMicroscopePhotoNode (every microscope
// mode, the maps 14 and 18 too) then builds the final tree: ROOT, the Photos folder, and the
// mode's working nodes (the point of interest with a prompt and a decay, the FRAP curve, or the
// mapping's PHOTO and START nodes; a SAFE pair in SAFE mode), resets the graph and the card and
// sets the tools. Also here: the photo and point-of-interest nodes that the single-point views
// share, for the mode that owns the set-up.
#include <QString>
#include <QtGlobal>
#include <memory>

class FastMcsCardSetUp;
class MicroscopeDocument;
struct ModeRow;
class ModeWindow;

class MicroscopeSetUp {
public:
    // `fastMcs`: the Fast MCS card's set-up of the mode (17, 18); without one the set-up makes
    // its own where the mode needs it.
    MicroscopeSetUp(ModeWindow& context, MicroscopeDocument& microscope, const ModeRow& row, FastMcsCardSetUp* fastMcs = nullptr);
    ~MicroscopeSetUp();
    MicroscopeSetUp(const MicroscopeSetUp&) = delete;
    MicroscopeSetUp& operator=(const MicroscopeSetUp&) = delete;

    void InitMicroscopeSingle();
    // `sPhoto`: the photo file whose bytes the PHOTO node of a map keeps (empty: none). The
    // coordinates are passed by every caller and not read.
    void InitMicroscopePhotoNode(const QString& sPhoto, qint32 ix, qint32 iy, qint32 iz);

    // The single-point views' photo and point-of-interest nodes: a Photo-* node shows its photo
    // with the point marked; the Micro node starts the library's point-of-interest selection
    // (trees and bar locked until the library reports its end). True when the node was one
    // of them (the view is then done with it apart from Start).
    bool ClickMicroscopeNode(qint32 hItem);
    // Whether the node is one of those two (each opens a window of the library).
    bool IsMicroscopeNode(qint32 hItem) const;
    void ShowPhoto(qint32 hItem);
    void SelectPointOfInterest();

    // The root's text: of the provisional root (InitMicroscopeSingle) or the final one (the
    // row's MicroscopeFirstRoot, MicroscopeRoot).
    QString RootText(bool provisional) const;
    // The Fast MCS card's set-up the mode's items take their values from.
    FastMcsCardSetUp& FastMcs();
    // Settings\FastMCS into the card's set-up and the scan document's multiscaler values, which
    // the nodes added later (photos, a map's curves and folders) take (modes 17 and 18).
    void ReadFastMcsSettings();

private:
    // The tools the row's MicroscopeTools name.
    void SetFinalTools();

    MicroscopeDocument& MicroscopeDoc() { return m_microscope; }

    ModeWindow& m_c;
    MicroscopeDocument& m_microscope;
    const ModeRow& m_row;
    FastMcsCardSetUp* m_fastMcs;
    std::unique_ptr<FastMcsCardSetUp> m_ownFastMcs;
};
