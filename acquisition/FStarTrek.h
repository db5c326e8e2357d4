#pragma once
// The SAFE balancer: while it is open the card runs and two slides show how fast the peak of
// the SAFE (prompt) half and of the fluorescence (decay) half grow between two ticks, so the
// user can adjust the SAFE iris until both move alike.
#include <QDialog>
#include <QTimer>
#include <functional>

class ISafeBalancerSource;
class QPushButton;
class BalanceSlide;

class FStarTrek : public QDialog {
    Q_OBJECT
public:
    static constexpr int TickIntervalMs = 500;

    struct Surroundings {
        // The card whose SAFE halves the slides show, and which Close stops; null: nothing to
        // run, the window only shows itself.
        ISafeBalancerSource* Card = nullptr;
        // Starts the card for the balancer, True when it started. The window hands in the start
        // every card run takes (the card ready, the instrument's positions in the current
        // item, the shutter open), so that the balancer's run is refused and opens the shutter
        // as a Start would. Empty: the card is not started.
        std::function<bool()> StartCard;
    };
    explicit FStarTrek(Surroundings surroundings, QWidget* owner = nullptr);
    ~FStarTrek() override;

    // Form load: slides to 0, the card started for the balancer (Surroundings::StartCard), the
    // timer on. Runs once, at the first show; tests may call it directly.
    void Load();
    // One timer tick: the two maxima, their change since the last tick, onto the slides.
    void Tick();
    // Close (and Esc): timer off, card stopped, balancer flag cleared.
    void CloseClicked();

    double SlideValue(int index) const;
    bool TimerActive() const { return m_timer.isActive(); }
    QPushButton* CloseButton() const { return m_cmdClose; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void StopBalancer();

    ISafeBalancerSource* m_source;
    std::function<bool()> m_startCard;
    BalanceSlide* m_cws[2];
    QPushButton* m_cmdClose;
    QTimer m_timer;   // oTimer
    float m_lastMax[2] = {0.0f, 0.0f};
    bool m_firstTick = true;
    bool m_loaded = false;
    bool m_running = false;
};
