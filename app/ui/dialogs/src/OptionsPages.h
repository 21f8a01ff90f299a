/*
 * Declares the common interface of the dialog's pages and the controls that each page holds.
 * Values travel in an OptionsValues record: Load brings it into the controls and Store writes
 * their state back into a record. Enable states take a separate path: Reevaluate goes out when a
 * deciding control is clicked, and ApplyEnables brings the resulting OptionsEnables in. Requests
 * that reach beyond a page leave it through constructor callbacks or signals.
 */
#pragma once
// The eight pages of the Options dialog. Each shows a part of OptionsValues,
// takes it back, and applies the enable rules of COptionsModel.
#include <appcore/OptionsModel.h>

#include <QWidget>

#include <functional>

// Forward declarations are enough because the classes below hold only pointers to these controls;
// code that calls into them needs the full Qt headers.
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QButtonGroup;

class COptionsPage : public QWidget {
    Q_OBJECT
public:
    COptionsPage(int dialogNumber, QWidget* parent = nullptr);
    int DialogNumber() const { return m_dialogNumber; }
    // Pure virtual, like Store, so a page must supply both before it can be created. Neither may
    // be called from this base's constructor, when the derived page's controls don't exist yet.
    virtual void Load(const OptionsValues& v) = 0;
    // Fills a record owned by the caller, so one record can be passed from page to page, each
    // adding its part.
    virtual void Store(OptionsValues& v) const = 0;
    // Does nothing by default; the Filename, Play and Toc pages rely on that, as they don't
    // override it.
    virtual void ApplyEnables(const OptionsEnables&) {}

signals:
    /// A control whose state other controls' enable rules depend on was clicked.
    void Reevaluate();

protected:
    QCheckBox* Check(int id, const QString& text);
    QRadioButton* Radio(int id, const QString& text, QButtonGroup* group, int index);
    QSpinBox* Spin(int editId, int spinId);
    QComboBox* List(int id, const std::vector<std::string>& entries);
    static void Set(QCheckBox* box, int value);
    static int Get(const QCheckBox* box);

private:
    int m_dialogNumber;
};

class CPropPageFilename : public COptionsPage {
    Q_OBJECT
public:
    CPropPageFilename(std::function<void(QWidget*)> compile, QWidget* parent = nullptr);
    void Load(const OptionsValues& v) override;
    void Store(OptionsValues& v) const override;

private:
    QButtonGroup* m_mode;
    // These pointers have no initial value, so the constructor must set them before Load or Store
    // runs. The same holds for the control pointers of the other pages.
    QLineEdit *m_path, *m_name, *m_s1, *m_s2, *m_s3;
    QCheckBox* m_confirm;
};

class CPropPageFile : public COptionsPage {
    Q_OBJECT
public:
    explicit CPropPageFile(QWidget* parent = nullptr);
    void Load(const OptionsValues& v) override;
    void Store(OptionsValues& v) const override;
    void ApplyEnables(const OptionsEnables& e) override;

private:
    QButtonGroup *m_format, *m_mp3Mode;
    QCheckBox *m_safetyWav, *m_safetyMp3, *m_saveAs, *m_v1, *m_v2, *m_flacVerify, *m_replayGain, *m_coverEmbed;
    QSpinBox *m_flacLevel, *m_coverMax;
    QComboBox *m_encoder, *m_bitrate;
    // Holds plain pointers: destroying the vector deletes no widget.
    std::vector<QWidget*> m_mp3Widgets;
};

class CPropPageRead : public COptionsPage {
    Q_OBJECT
public:
    explicit CPropPageRead(QWidget* parent = nullptr);
    void Load(const OptionsValues& v) override;
    void Store(OptionsValues& v) const override;
    void ApplyEnables(const OptionsEnables& e) override;

private:
    QSpinBox *m_blocks, *m_wait, *m_threshold, *m_fadeInBlocks, *m_fadeOutBlocks;
    QCheckBox *m_enableSpeed, *m_retry, *m_delEnd, *m_delStart, *m_startDrive, *m_fadeIn, *m_fadeOut, *m_sound;
    QComboBox* m_speed;
    QLineEdit* m_soundFile;
    QPushButton* m_soundBrowse;
    // Has a starting value, unlike the pointers above, so it is defined even before Load has run.
    int m_speedValue = 255;
};

class CPropPagePlay : public COptionsPage {
    Q_OBJECT
public:
    explicit CPropPagePlay(QWidget* parent = nullptr);
    void Load(const OptionsValues& v) override;
    void Store(OptionsValues& v) const override;

private:
    QSpinBox *m_first, *m_last;
    QCheckBox *m_asOne, *m_digital;
};

class CPropPageToc : public COptionsPage {
    Q_OBJECT
public:
    explicit CPropPageToc(QWidget* parent = nullptr);
    void Load(const OptionsValues& v) override;
    void Store(OptionsValues& v) const override;

private:
    QCheckBox *m_wholeCd, *m_isrc;
};

class CPropPageCddb : public COptionsPage {
    Q_OBJECT
public:
    explicit CPropPageCddb(QWidget* parent = nullptr);
    void Load(const OptionsValues& v) override;
    void Store(OptionsValues& v) const override;
    void ApplyEnables(const OptionsEnables& e) override;
    // Takes just the server name, so the shown server can change without a full Load, which would
    // also replace other edits on the page.
    void ShowServer(const std::string& server);

signals:
    // Neither signal carries data: the page only reports the request, and the receiver can bring a
    // new server name back through ShowServer.
    void ChangeServer();
    void SetLocal();

private:
    QCheckBox *m_ask, *m_closeDialup, *m_closeDialupAsk, *m_confirmAdd, *m_showEdit, *m_proxy;
    QButtonGroup* m_modeAsk;
    QLineEdit *m_email, *m_server, *m_proxyServer, *m_proxyPort;
    QComboBox *m_mbOrder, *m_mbCover;
    QLineEdit *m_mbServer, *m_mbContact;
};

class CPropPageMisc : public COptionsPage {
    Q_OBJECT
public:
    // Both callbacks have the same type, so swapping them still compiles; the order is setPlayer,
    // then restorePlayer.
    CPropPageMisc(const std::vector<std::string>& languages, std::function<void(QWidget*)> setPlayer,
                  std::function<void(QWidget*)> restorePlayer, QWidget* parent = nullptr);
    void Load(const OptionsValues& v) override;
    void Store(OptionsValues& v) const override;
    void ApplyEnables(const OptionsEnables& e) override;

private:
    QCheckBox *m_closeProg, *m_openTray, *m_single, *m_lngEnable;
    QSpinBox* m_backupCount;
    QLineEdit* m_backupPath;
    QComboBox* m_lng;
};

class CPropPageSecure : public COptionsPage {
    Q_OBJECT
public:
    explicit CPropPageSecure(QWidget* parent = nullptr);
    void Load(const OptionsValues& v) override;
    void Store(OptionsValues& v) const override;
    void ApplyEnables(const OptionsEnables& e) override;

private:
    QComboBox *m_mode, *m_cue, *m_arVerify;
    QSpinBox *m_agreeing, *m_maxRereads, *m_offset;
    QCheckBox *m_c2, *m_trustC2, *m_cache, *m_testCopy, *m_log;
    QLineEdit* m_arServer;
    std::vector<QWidget*> m_secureWidgets, m_offsetWidgets, m_serverWidgets;
};
