/*
 * Edits people with their card codes, groups with their days, hours and devices, and shows and
 * applies a plan of what each device's stored card list must change. The edit buttons call CPeople
 * use cases and hand the outcome to Shown, which reports it and reloads m_model and the people and
 * group lists from the store. The device list and m_deviceRows are filled once, in the same order;
 * the plan list and m_planRows are filled likewise on each OnPlan, so a row number indexes the
 * vector. Apply stores the change and then pushes the changed devices' lists on m_worker; progress
 * and the final summary reach the widgets only through m_mailbox, and m_running holds the plan and
 * the buttons still until Pushed ends the run.
 */
#include "ui/PeopleDlg.h"

#include "base/MessageBox.h"
#include "reader/CardReader.h"
#include "ui/DialogLook.h"
#include "ui/DialogUnits.h"
#include "ui/ImgButton.h"
#include "ui/MyListCtrl.h"
#include "ui/TransparentStatic.h"
#include "ui/UpdateDevicesDlg.h"
#include "usecase/CoreTexts.h"
#include "usecase/DeviceService.h"

#include <QCloseEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

using DialogUnits::Rect;

namespace {

// The narrow common button pictures with the 12 dialog font, for the buttons with short texts.
void LookOf(CImgButton* button)
{
    button->SetLook(QStringLiteral("ButtonCommonInactive.png"),
                    QStringLiteral("ButtonCommonActive.png"), CDialogLook::DialogFont(12), 0);
}

// Creates a label owned by the dialog and places it at a design rectangle; callers seldom keep the
// pointer.
QLabel* Label(const QString& text, const QRect& at, CFramelessDlg* parent)
{
    auto* label = new QLabel(text, parent);
    parent->Place(label, at);
    return label;
}

} // namespace

CPeopleDlg::CPeopleDlg(QWidget* parent)
    : CFramelessDlg(tr("People and Groups"), kWithCloseButton, parent),
      m_people(new CMyListCtrl(this)), m_groups(new CMyListCtrl(this)),
      m_devices(new CMyListCtrl(this)), m_plan(new CMyListCtrl(this)), m_name(new QLineEdit(this)),
      m_code(new QLineEdit(this)), m_until(new QLineEdit(this)), m_note(new QLineEdit(this)),
      m_groupName(new QLineEdit(this)), m_days(new QLineEdit(this)), m_start(new QLineEdit(this)),
      m_end(new QLineEdit(this)), m_doors(new QLineEdit(this)),
      m_read(new CImgButton(tr("Read"), this)), m_addPerson(new CImgButton(tr("Add Person"), this)),
      m_addCard(new CImgButton(tr("Add Card"), this)),
      m_savePerson(new CImgButton(tr("Save Person"), this)),
      m_removePerson(new CImgButton(tr("Remove Person..."), this)),
      m_addGroup(new CImgButton(tr("Save Group"), this)),
      m_join(new CImgButton(tr("Join Group"), this)),
      m_leave(new CImgButton(tr("Leave Group"), this)),
      m_removeGroup(new CImgButton(tr("Remove Group..."), this)),
      m_setDevices(new CImgButton(tr("Set Devices"), this)),
      m_planButton(new CImgButton(tr("Plan"), this)), m_apply(new CImgButton(tr("Apply"), this)),
      m_closeDialog(new CImgButton(tr("Close"), this)), m_summary(new QLabel(this))
{
    // As wide as the heading's picture; the people and the groups side by
    // side, the chosen group's devices under them, the plan at the foot. Short
    // lists (they scroll) keep the dialog on a laptop's screen.
    SetDesignSize(Rect(0, 0, 530, 405).size());
    Place(Heading(), Rect(0, 0, 530, 20));
    Place(CloseButton(), Rect(508, 0, 22, 20));
    PrepareFrame();

    // The people.
    Label(tr("People"), Rect(12, 24, 250, 12), this);
    Place(m_people, Rect(12, 37, 250, 64));
    m_people->SetColumns({{tr("Name"), 90}, {tr("Codes"), 90}, {tr("Groups"), 90}});
    Label(tr("Name:"), Rect(12, 107, 40, 14), this);
    Place(m_name, Rect(54, 105, 208, 18));
    Label(tr("Code:"), Rect(12, 129, 40, 14), this);
    Place(m_code, Rect(54, 127, 150, 18));
    Place(m_read, Rect(212, 125, 50, 24));
    Label(tr("Until:"), Rect(12, 153, 40, 14), this);
    Place(m_until, Rect(54, 151, 80, 18));
    m_until->setToolTip(tr("The last day of a visitor's access, YYYY-MM-DD; empty for no end"));
    Label(tr("Note:"), Rect(140, 153, 30, 14), this);
    Place(m_note, Rect(172, 151, 90, 18));
    Place(m_addPerson, Rect(12, 175, 100, 24));
    Place(m_addCard, Rect(120, 175, 100, 24));
    Place(m_savePerson, Rect(12, 201, 100, 24));
    Place(m_removePerson, Rect(120, 201, 100, 24));

    // The groups.
    Label(tr("Groups"), Rect(268, 24, 250, 12), this);
    Place(m_groups, Rect(268, 37, 250, 64));
    m_groups->SetColumns({{tr("Name"), 90}, {tr("Days"), 110}, {tr("Start"), 44}, {tr("End"), 44}});
    Label(tr("Name:"), Rect(268, 107, 40, 14), this);
    Place(m_groupName, Rect(310, 105, 208, 18));
    Label(tr("Days:"), Rect(268, 129, 40, 14), this);
    Place(m_days, Rect(310, 127, 208, 18));
    // A new group defaults to all days, from 00:00 to 23:59.
    m_days->setText(QStringLiteral("all"));
    m_days->setToolTip(tr("all, none or a list such as Mon,Tue,Fri"));
    Label(tr("Time:"), Rect(268, 153, 40, 14), this);
    Place(m_start, Rect(310, 151, 50, 18));
    m_start->setText(QStringLiteral("00:00"));
    Label(QStringLiteral("-"), Rect(364, 153, 8, 14), this);
    Place(m_end, Rect(374, 151, 50, 18));
    m_end->setText(QStringLiteral("23:59"));
    Place(m_addGroup, Rect(268, 175, 100, 24));
    Place(m_join, Rect(376, 175, 100, 24));
    Place(m_leave, Rect(268, 201, 100, 24));
    Place(m_removeGroup, Rect(376, 201, 100, 24));

    // The chosen group's devices.
    Label(tr("Devices of the group"), Rect(12, 231, 250, 12), this);
    Place(m_devices, Rect(12, 244, 250, 56));
    m_devices->SetCheckBoxes(true);
    // Column 0 holds only the check box; column 1, the device ID, has width 0 and is therefore
    // hidden; column 3 shows the chosen group's doors for each device.
    m_devices->SetColumns(
        {{QString(), 30}, {tr("ID"), 0}, {tr("Device Name"), 150}, {tr("Doors"), 60}});
    Label(tr("Doors:"), Rect(268, 246, 40, 14), this);
    Place(m_doors, Rect(310, 244, 50, 18));
    m_doors->setText(QStringLiteral("1"));
    m_doors->setToolTip(tr("The doors a newly checked device opens, digits of 1 to 3"));
    Place(m_setDevices, Rect(268, 268, 100, 24));

    // The plan, its summary beside the buttons (two lines where it needs them).
    Label(tr("Plan: each device's list as the people and groups make it"), Rect(12, 306, 400, 12),
          this);
    Place(m_plan, Rect(12, 319, 506, 54));
    m_plan->SetColumns({{tr("Device Name"), 100},
                        {tr("Add"), 40},
                        {tr("Change"), 50},
                        {tr("Remove"), 50},
                        {tr("Conflicts"), 170},
                        {tr("Result"), 100}});
    m_summary->setWordWrap(true);
    Place(m_summary, Rect(12, 377, 280, 24), CControlLayout::kData);
    Place(m_planButton, Rect(300, 377, 50, 24));
    Place(m_apply, Rect(360, 377, 50, 24));
    Place(m_closeDialog, Rect(468, 377, 50, 24));

    // With rows 22 high, CheckSquare gives a 10 by 10 square (22 less 12) in column 0 whose click
    // toggles a device's check.
    for (CMyListCtrl* list : {m_people, m_groups, m_devices, m_plan})
        list->SetRowHeight(22);
    for (CImgButton* b : {m_read, m_planButton, m_apply, m_closeDialog})
        LookOf(b);
    // The long texts on the wide pictures.
    for (CImgButton* b : {m_addPerson, m_addCard, m_savePerson, m_removePerson, m_addGroup, m_join,
                          m_leave, m_removeGroup, m_setDevices})
        b->SetLook(QStringLiteral("ButtonBigMoreCommonInactive.png"),
                   QStringLiteral("ButtonBigMoreCommonActive.png"), CDialogLook::DialogFont(12), 0);
    // Made when the first dialog is built and shared by every later one.
    static const QFont font = CDialogLook::DialogFont(12);
    CDialogLook::Apply(this, &font);

    connect(m_read, &QPushButton::clicked, this, &CPeopleDlg::OnRead);
    connect(m_addPerson, &QPushButton::clicked, this, &CPeopleDlg::OnAddPerson);
    connect(m_addCard, &QPushButton::clicked, this, &CPeopleDlg::OnAddCard);
    connect(m_savePerson, &QPushButton::clicked, this, &CPeopleDlg::OnSavePerson);
    connect(m_removePerson, &QPushButton::clicked, this, &CPeopleDlg::OnRemovePerson);
    connect(m_addGroup, &QPushButton::clicked, this, &CPeopleDlg::OnAddGroup);
    connect(m_join, &QPushButton::clicked, this, &CPeopleDlg::OnJoin);
    connect(m_leave, &QPushButton::clicked, this, &CPeopleDlg::OnLeave);
    connect(m_removeGroup, &QPushButton::clicked, this, &CPeopleDlg::OnRemoveGroup);
    connect(m_setDevices, &QPushButton::clicked, this, &CPeopleDlg::OnSetDevices);
    connect(m_planButton, &QPushButton::clicked, this, &CPeopleDlg::OnPlan);
    connect(m_apply, &QPushButton::clicked, this, &CPeopleDlg::OnApply);
    connect(m_closeDialog, &QPushButton::clicked, this, &CPeopleDlg::reject);
    // Choosing another group refreshes the device checks and the group fields.
    connect(m_groups->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ShowGroupDevices(); });
    // Only the name, end and note follow the chosen person; the code field is left alone, as is
    // every field when no record has the selected name.
    connect(m_people->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        const PersonRecord* person = m_model.Person(SelectedPerson());
        if (person) {
            m_name->setText(person->Name);
            m_until->setText(person->Until);
            m_note->setText(person->Note);
        }
    });

    // Built only here: row r of m_devices is m_deviceRows[r], and Reload never rebuilds these
    // rows, so a device added while the dialog is open is listed the next time it opens.
    QVector<QStringList> rows;
    for (const DeviceRecord& d : CDeviceService::List()) {
        rows.append({QString(), QString::number(d.ID), d.LocalName, QString()});
        m_deviceRows.push_back(d);
    }
    m_devices->Model()->SetRows(std::move(rows));
    // Reload and the plan are filled before SetRunning(false) enables the buttons.
    Reload();
    OnPlan();
    SetRunning(false);
}

CPeopleDlg::~CPeopleDlg()
{
    // Waits for a push still running, whose thread uses this dialog's engine and mailbox.
    if (m_worker.joinable())
        m_worker.join();
}

QString CPeopleDlg::SelectedPerson() const
{
    const int row = m_people->SelectedRow();
    // Column 0 holds the name, which is the key the CPeople calls take; empty when nothing is
    // selected.
    return row >= 0 ? m_people->Model()->Text(row, 0) : QString();
}

QString CPeopleDlg::SelectedGroup() const
{
    const int row = m_groups->SelectedRow();
    return row >= 0 ? m_groups->Model()->Text(row, 0) : QString();
}

void CPeopleDlg::Reload()
{
    // Selections are remembered by name, since the rows are rebuilt from the store.
    const QString person = SelectedPerson();
    const QString group = SelectedGroup();
    const Result<PeopleModel> loaded = CPeople::Load();
    // A failed load is reported, and the model still takes whatever value the result holds.
    if (!loaded.Ok())
        ShowMessageBox(loaded.message, kMsgCaption, kMsgStyleOk);
    m_model = loaded.value;
    QVector<QStringList> people;
    int personRow = -1;
    for (const PersonRecord& p : m_model.persons) {
        if (p.Name == person)
            personRow = people.size();
        // Codes are shown joined by spaces, groups by commas.
        people.append(
            {p.Name, p.Codes.join(QLatin1Char(' ')), p.Groups.join(QStringLiteral(", "))});
    }
    m_people->Model()->SetRows(std::move(people));
    QVector<QStringList> groups;
    int groupRow = -1;
    for (const GroupRecord& g : m_model.groups) {
        if (g.Name == group)
            groupRow = groups.size();
        groups.append({g.Name, CPeople::DaysText(g.Day), g.TimeStart, g.TimeEnd});
    }
    m_groups->Model()->SetRows(std::move(groups));
    // A row is selected again only where a record still has the remembered name; SelectRow also
    // focuses that list.
    if (personRow >= 0)
        m_people->SelectRow(personRow);
    if (groupRow >= 0)
        m_groups->SelectRow(groupRow);
    // Called here because, with no group selected, no selection signal refreshes the devices; in
    // that case every device is unchecked and its doors emptied.
    ShowGroupDevices();
}

// Each device row is checked where the chosen group lists its ID, with that entry's doors in
// column 3. For a group holding device 7 with doors 12, the row of device 7 is checked and shows
// 12, and the others are unchecked and blank.
void CPeopleDlg::ShowGroupDevices()
{
    const GroupRecord* group = m_model.Group(SelectedGroup());
    CReportModel* model = m_devices->Model();
    for (int row = 0; row < model->RowCount(); ++row) {
        QString doors;
        bool checked = false;
        if (group)
            for (const GroupDevice& d : group->Devices)
                if (d.DeviceID == m_deviceRows[size_t(row)].ID) {
                    checked = true;
                    doors = d.Doors;
                }
        model->SetChecked(row, checked);
        model->SetText(row, 3, doors);
    }
    // The group fields change only when a group is chosen, so they keep what was typed for a new
    // group.
    if (group) {
        m_groupName->setText(group->Name);
        m_days->setText(CPeople::DaysText(group->Day));
        m_start->setText(group->TimeStart);
        m_end->setText(group->TimeEnd);
    }
}

// Puts the message, with its detail after a space, in the summary line and, on failure, in a
// message box too; it then reloads in either case and returns whether the outcome succeeded.
bool CPeopleDlg::Shown(const Outcome& outcome)
{
    QString text = outcome.message;
    if (!outcome.detail.isEmpty())
        text += QLatin1Char(' ') + outcome.detail;
    m_summary->setText(text);
    if (!outcome.Ok())
        ShowMessageBox(text, kMsgCaption, kMsgStyleOk);
    Reload();
    return outcome.Ok();
}

void CPeopleDlg::OnRead()
{
    QString code;
    // The code field takes whatever text the reader writes into code.
    CCardReader::GetInstance()->ReadCardCode(code);
    m_code->setText(code);
}

void CPeopleDlg::OnAddPerson()
{
    const QString code = m_code->text().trimmed();
    // An empty code adds the person with no codes; the code field is cleared only on success, so a
    // refused code stays for another try.
    if (Shown(CPeople::AddPerson(m_name->text(), code.isEmpty() ? QStringList() : QStringList{code},
                                 m_until->text().trimmed(), m_note->text())))
        m_code->clear();
}

void CPeopleDlg::OnSavePerson()
{
    // The chosen person takes the name, end and note as they stand in the fields.
    const QString person = SelectedPerson();
    if (person.isEmpty())
        return;
    const QString name = m_name->text().trimmed();
    // nullopt keeps the name. A different trimmed name renames the person, and the selection is
    // then lost on reload, since no row keeps the old name.
    Shown(CPeople::ModifyPerson(person, name == person ? std::nullopt : std::optional(name),
                                m_until->text().trimmed(), m_note->text()));
}

void CPeopleDlg::OnAddCard()
{
    // With no person selected, the card goes to the person named in the name field.
    const QString person = SelectedPerson().isEmpty() ? m_name->text() : SelectedPerson();
    if (Shown(CPeople::AddCodes(person, {m_code->text()})))
        m_code->clear();
}

void CPeopleDlg::OnRemovePerson()
{
    const QString person = SelectedPerson();
    if (person.isEmpty())
        return;
    // Only an answer of 1 (Yes) goes on.
    if (ShowMessageBox(tr("Remove %1 and each of their cards from every device?").arg(person),
                       kConfirmCaption, kMsgStyleYesNo) != 1)
        return;
    const Result<SiteChange> removed = CPeople::RemovePerson(person);
    Shown(removed);
    // The plan is built again because the removal changes what the devices' lists must hold.
    OnPlan();
}

void CPeopleDlg::OnAddGroup()
{
    CPeople::Window window;
    // Days are parsed before anything is stored; text the parser refuses stops here with its
    // problem shown.
    const QString problem = CPeople::ParseDays(m_days->text(), window.day);
    if (!problem.isEmpty()) {
        ShowMessageBox(problem, kMsgCaption, kMsgStyleOk);
        return;
    }
    window.start = m_start->text().trimmed();
    window.end = m_end->text().trimmed();
    const QString name = m_groupName->text().trimmed();
    // A group of that name takes the days and hours; else one is made.
    if (m_model.Group(name))
        Shown(CPeople::ModifyGroup(name, std::nullopt, window));
    else
        Shown(CPeople::AddGroup(name, window));
}

void CPeopleDlg::OnRemoveGroup()
{
    const QString group = SelectedGroup();
    if (group.isEmpty())
        return;
    // Only an answer of 1 (Yes) removes the group.
    if (ShowMessageBox(tr("Remove the group %1? Its members keep their other groups; Apply takes "
                          "its cards off its devices.")
                           .arg(group),
                       kConfirmCaption, kMsgStyleYesNo) != 1)
        return;
    Shown(CPeople::RemoveGroup(group));
    // The plan then shows the cards that leave the group's devices.
    OnPlan();
}

void CPeopleDlg::OnJoin()
{
    // Both a person and a group must be selected; their names are the keys.
    if (SelectedPerson().isEmpty() || SelectedGroup().isEmpty())
        return;
    Shown(CPeople::AddMembers(SelectedGroup(), {SelectedPerson()}));
}

void CPeopleDlg::OnLeave()
{
    if (SelectedPerson().isEmpty() || SelectedGroup().isEmpty())
        return;
    // Leaves only the selected group; the person's other groups stay.
    Shown(CPeople::RemoveMembers(SelectedGroup(), {SelectedPerson()}));
}

// Sends only the differences between the checks and the stored membership. A newly checked device
// joins with the doors field's text, an unchecked member leaves, and an already-member device
// keeps its doors. The loop stops at the first failed outcome.
void CPeopleDlg::OnSetDevices()
{
    const QString group = SelectedGroup();
    const GroupRecord* g = m_model.Group(group);
    if (!g)
        return;
    CReportModel* model = m_devices->Model();
    Outcome outcome = Outcome::Done(QString());
    for (int row = 0; row < model->RowCount() && outcome.Ok(); ++row) {
        const DeviceRecord& device = m_deviceRows[size_t(row)];
        const bool member =
            std::any_of(g->Devices.begin(), g->Devices.end(),
                        [&](const GroupDevice& d) { return d.DeviceID == device.ID; });
        if (model->IsChecked(row) && !member)
            outcome = CPeople::SetGroupDevice(group, device, m_doors->text());
        else if (!model->IsChecked(row) && member)
            outcome = CPeople::RemoveGroupDevice(group, device);
    }
    // When no call ran, or the last one gave no message, the stored text is shown in place of an
    // empty one.
    Shown(outcome.message.isEmpty() ? Outcome::Done(tr("The group's devices are stored."))
                                    : outcome);
}

void CPeopleDlg::OnPlan()
{
    // Skipped during a push, whose progress writes into the plan rows this would replace.
    if (m_running)
        return;
    // Rows are filled from plan.value even when the plan failed; the summary then shows its
    // message.
    const Result<PeoplePlan> plan = CPeople::Plan(nullptr);
    QVector<QStringList> rows;
    m_planRows.clear();
    for (const DevicePlan& d : plan.value.devices) {
        QStringList conflicts;
        for (const PlanConflict& c : d.conflicts)
            conflicts << tr("%1: \"%2\" and \"%3\"").arg(c.person, c.group, c.otherGroup);
        rows.append({d.device.LocalName, QString::number(d.added.size()),
                     QString::number(d.changed.size()), QString::number(d.removed.size()),
                     conflicts.join(QStringLiteral("; ")), QString()});
        // Kept in row order, so plan row r is m_planRows[r], as OnApply and Pushed rely on.
        m_planRows.push_back(d.device);
    }
    m_plan->Model()->SetRows(std::move(rows));
    // For example, "3 cards to change on 2 devices" when the plan's card total is 3 and two
    // devices change.
    m_summary->setText(plan.Ok()
                           ? (plan.value.Empty() ? tr("No change.")
                                                 : tr("%1 cards to change on %2 devices.")
                                                       .arg(plan.value.Cards())
                                                       .arg(CPeople::Changed(plan.value).size()))
                           : plan.message);
}

void CPeopleDlg::OnApply()
{
    if (m_running)
        return;
    // Apply runs first on this thread; a failure is shown and nothing is sent.
    const Result<PeoplePlan> applied = CPeople::Apply(nullptr);
    if (!applied.Ok()) {
        Shown(applied);
        return;
    }
    const std::vector<DeviceRecord> changed = CPeople::Changed(applied.value);
    if (changed.empty()) {
        m_summary->setText(tr("No change."));
        return;
    }
    // One status cell per changed device, on its row of the plan.
    CReportModel* model = m_plan->Model();
    // Built in the order of changed, so it maps a progress index to its plan row.
    QVector<int> rows;
    for (const DeviceRecord& d : changed)
        for (size_t r = 0; r < m_planRows.size(); ++r)
            if (m_planRows[r].ID == d.ID) {
                rows.append(int(r));
                model->SetText(int(r), kPlanResult, CUpdateDevicesDlg::Waiting());
            }
    m_summary->setText(
        tr("%1 Sending the lists of %2 devices.").arg(applied.message).arg(changed.size()));
    SetRunning(true);
    m_engine.ClearStop();
    // Runs during the push on the worker thread, so the text is posted through the mailbox and set
    // on the interface thread; an index past rows gives -1 and is not shown.
    m_engine.SetProgress([this, rows](const FleetProgress& progress) {
        const int row = rows.value(progress.index, -1);
        QString text = CUpdateDevicesDlg::Running();
        // While started is set, the cell shows Running; otherwise the result decides between Done
        // and its translated message.
        if (!progress.started)
            text = progress.result->outcome == FleetOutcome::Done
                       ? CUpdateDevicesDlg::Done()
                       : TranslatedCoreText(progress.result->message);
        if (row >= 0)
            m_mailbox->Post(
                [this, row, text] { m_plan->Model()->SetText(row, kPlanResult, text); });
    });
    // changed is copied into the thread; the summary comes back to Pushed through the mailbox.
    m_worker = std::thread([this, changed] {
        const FleetSummary summary = CSiteCards::Push(changed, m_engine.Jobs(), &m_engine).value;
        m_mailbox->Post([this, summary] { Pushed(summary); });
    });
}

void CPeopleDlg::Pushed(const FleetSummary& summary)
{
    // The worker's last step was posting this call, so the join waits only for it to finish.
    if (m_worker.joinable())
        m_worker.join();
    // Running ends before OnPlan, which would otherwise return without rebuilding the plan.
    SetRunning(false);
    const QString line = summary.Line();
    OnPlan();
    // The plan's rows again, with each sent device's result.
    for (const FleetResult& r : summary.results)
        for (size_t row = 0; row < m_planRows.size(); ++row)
            if (m_planRows[row].ID == r.device.ID)
                m_plan->Model()->SetText(int(row), kPlanResult,
                                         r.outcome == FleetOutcome::Done
                                             ? CUpdateDevicesDlg::Done()
                                             : TranslatedCoreText(r.message));
    m_summary->setText(line);
}

void CPeopleDlg::SetRunning(bool running)
{
    // The flag gates OnPlan and OnApply; the buttons that change people, groups or the plan are
    // disabled with it.
    m_running = running;
    HoldOpen(m_summary, running ? tr("Transfers are running; wait for the end.") : QString());
    for (CImgButton* b : {m_addPerson, m_addCard, m_removePerson, m_addGroup, m_join, m_leave,
                          m_setDevices, m_planButton, m_apply})
        b->setEnabled(!running);
}

void CPeopleDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter in a text box never ends the dialog; on a button it presses it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (qobject_cast<QPushButton*>(focusWidget()))
            CFramelessDlg::keyPressEvent(event);
        // Enter is accepted in either case, so from a text box it never reaches the dialog's own
        // handling.
        event->accept();
        return;
    }
    CFramelessDlg::keyPressEvent(event);
}
