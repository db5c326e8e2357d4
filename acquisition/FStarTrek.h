#pragma once
// The SAFE balancer: while it is open the card runs and two slides show how fast the peak of
// the SAFE (prompt) half and of the fluorescence (decay) half grow between two ticks, so the
// user can adjust the SAFE iris until both move alike.
#include <QDialog>
#include <QTimer>

class ISafeBalancerSource;
class QPushButton;
class BalanceSlide;

class FStarTrek : public QDialog {
    Q_OBJECT
public:
    static constexpr int TickIntervalMs = 500;

    // source may be null (nothing to run: the window only shows itself).
    explicit FStarTrek(QWidget* owner = nullptr, ISafeBalancerSource* source = nullptr);
    ~FStarTrek() override;

    // Form load: slides to 0, the card started for the balancer, the timer on. Runs once, at
    // the first show; tests may call it directly.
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
    BalanceSlide* m_cws[2];
    QPushButton* m_cmdClose;
    QTimer m_timer;   // oTimer
    float m_lastMax[2] = {0.0f, 0.0f};
    bool m_firstTick = true;
    bool m_loaded = false;
    bool m_running = false;
};
