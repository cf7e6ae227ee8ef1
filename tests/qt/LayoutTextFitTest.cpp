// Every text of every layout fits its control in every language: each layout of the skin is
// built as the program builds it (texts of "prompt" numbers from the language table), the
// texts the dialogs put into named controls are added (DialogCodeTexts.h), and each text is
// measured with the font the widgets use against the room its control leaves for text.
#include "core/DuiLibXMLWnd.h"
#include "core/ResourceConfig.h"
#include "platform/kit/DialogBuilder.h"
#include "tests/qt/DialogCodeTexts.h"
#include "tests/qt/TempFolder.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

using namespace Tessaryn;
using TestSupport::CodeTexts;
using TestSupport::kCodeTexts;

namespace {

namespace fs = std::filesystem;
const fs::path kSkin = fs::path(TESSARYN_SOURCE_DIR) / "skin" / "ZD350Skin";

const char* const kLanguages[] = {"CN", "EN", "ESP", "GEN", "IT"};

bool Is(const Kit::CControlUI* c, const wchar_t* cls) { return c->GetClass() == cls; }

// Room the widget of a control leaves for its text, from the toolkit's style where it tells it
// (combo edit field, check box indicator), else the dialog style's padding and border.
int TextRoom(const Kit::CControlUI* c, int width)
{
    QStyle* style = QApplication::style();
    if (Is(c, L"Combo")) {
        QStyleOptionComboBox o;
        o.rect = QRect(0, 0, width, 24);
        o.editable = false;
        // The field less the text's own margin on either side.
        return style->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField).width() - 4;
    }
    if (Is(c, L"CheckBox") || Is(c, L"Option")) {
        QStyleOptionButton o;
        return width - style->pixelMetric(QStyle::PM_IndicatorWidth, &o) -
               style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &o);
    }
    if (Is(c, L"Button") && (!c->GetAttribute(L"bkcolor").empty() || !c->GetAttribute(L"textcolor").empty()))
        return width - 2 * (6 + 1);  // a button in the layout's colours: "padding: 1px 6px", a 1 px border
    if (Is(c, L"Button"))
        return width - 2 * (8 + 1);  // the dialog style's "padding: 2px 8px" and a 1 px border
    if (Is(c, L"Edit"))
        return width - 2 * (2 + 2);  // frame and the line edit's text margin
    return width;
}

bool Measured(const Kit::CControlUI* c)
{
    return Is(c, L"Label") || Is(c, L"Button") || Is(c, L"CheckBox") || Is(c, L"Option") || Is(c, L"Combo") ||
           Is(c, L"Edit") || Is(c, L"Text");
}

struct Insets {
    int left = 0, top = 0, right = 0, bottom = 0;
};
Insets InsetOf(const Kit::CControlUI* c)
{
    Insets i;
    std::swscanf(c->GetAttribute(L"inset").c_str(), L"%d,%d,%d,%d", &i.left, &i.top, &i.right, &i.bottom);
    return i;
}

class Checker {
public:
    Checker(std::string language, std::string layout, const CResourceConfig& texts, const QFont& font)
        : language_(std::move(language)), layout_(std::move(layout)), texts_(texts), font_(font), bold_(font)
    {
        bold_.setBold(true);
        for (const CodeTexts& t : kCodeTexts)
            if (layout_ == t.layout)
                code_[t.control] = &t.keys;
    }

    void Run(Kit::CControlUI* root, int width)
    {
        caption_ = FirstLabel(root);
        Walk(root, width);
    }

    std::vector<std::string> faults;

private:
    // The window's caption: its first label (bold in every dialog).
    static const Kit::CControlUI* FirstLabel(const Kit::CControlUI* c)
    {
        if (Is(c, L"Label"))
            return c;
        if (Measured(c) && !Is(c, L"Text"))
            return nullptr;
        for (int i = 0; i < c->GetCount(); ++i)
            if (const Kit::CControlUI* found = FirstLabel(c->GetItemAt(i)))
                return found;
        return nullptr;
    }

    std::vector<std::wstring> TextsOf(const Kit::CControlUI* c) const
    {
        std::vector<std::wstring> out;
        if (!c->GetText().empty())
            out.push_back(c->GetText());
        if (auto it = code_.find(c->GetName()); it != code_.end())
            for (int key : *it->second)
                out.push_back(texts_.GetPromptText(key));
        return out;
    }

    // What a control's texts need across; 0 when it has none.
    int Need(const Kit::CControlUI* c, int* widest = nullptr, std::wstring* text = nullptr) const
    {
        const QFontMetrics metrics(c == caption_ ? bold_ : font_);
        int need = 0;
        std::vector<std::wstring> texts = TextsOf(c);
        if (Is(c, L"Combo"))  // the items, from the layout (named ones may be filled by code)
            for (int i = 0; i < c->GetCount(); ++i)
                for (const std::wstring& t : TextsOf(c->GetItemAt(i)))
                    texts.push_back(t);
        for (const std::wstring& t : texts) {
            const int w = metrics.horizontalAdvance(QString::fromStdWString(t));
            if (w > need) {
                need = w;
                if (text)
                    *text = t;
            }
        }
        if (widest)
            *widest = need;
        return need;
    }

    void Report(const Kit::CControlUI* c, const std::wstring& text, int need, int room, const char* what)
    {
        std::ostringstream s;
        s << language_ << " " << layout_ << " " << QString::fromStdWString(c->GetName()).toStdString() << ": \""
          << QString::fromStdWString(text).toStdString() << "\" needs " << need << " px, " << what << " " << room;
        faults.push_back(s.str());
    }

    void Check(const Kit::CControlUI* c, int width)
    {
        // A label that ends its text with an ellipsis gives way to a narrow window by design.
        if (c->GetAttribute(L"endellipsis") == L"true")
            return;
        std::wstring text;
        int need = 0;
        Need(c, &need, &text);
        if (need == 0)
            return;
        if (c->GetAttribute(L"multiline") == L"true") {
            // Wrapped at the control's width: the lines must fit its height.
            const QFontMetrics metrics(font_);
            for (const std::wstring& t : TextsOf(c)) {
                const QRect r = metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap,
                                                     QString::fromStdWString(t));
                const int height = c->GetFixedHeight();
                if (height > 0 && r.height() > height)
                    Report(c, t, r.height(), height, "of height, has");
            }
            return;
        }
        // A symbol button's glyphs may reach into the padding: they only have to be inside.
        const int room = Is(c, L"Button") && text.size() <= 2 ? width - 4 : TextRoom(c, width);
        if (need > room)
            Report(c, text, need, room, "has");
    }

    // What a control asks of a row it stands in: its fixed width, else (a text control that
    // grows with its text) its text's need, else nothing (spacers and containers give way).
    int Ask(const Kit::CControlUI* c) const
    {
        if (c->GetFixedWidth() > 0)
            return c->GetFixedWidth();
        if (Measured(c) && c->GetAttribute(L"multiline") != L"true" && c->GetAttribute(L"endellipsis") != L"true") {
            const int need = Need(c);
            return need > 0 ? need + (1000 - TextRoom(c, 1000)) : 0;
        }
        return 0;
    }

    void Walk(Kit::CControlUI* c, int width)
    {
        if (c->GetAttribute(L"float") == L"true")
            return;
        if (c->GetFixedWidth() > 0)
            width = c->GetFixedWidth();
        if (Measured(c)) {
            Check(c, width);
            return;
        }
        if (!dynamic_cast<Kit::CContainerUI*>(c) || Is(c, L"List") || Is(c, L"TreeView"))
            return;
        const Insets inset = InsetOf(c);
        const int inner = width - inset.left - inset.right;
        const int padding = std::wcstol(c->GetAttribute(L"childpadding").c_str(), nullptr, 10);
        const int n = c->GetCount();
        if (!Is(c, L"HorizontalLayout")) {
            for (int i = 0; i < n; ++i)
                Walk(c->GetItemAt(i), inner);
            return;
        }
        // A row: fixed controls take their widths, text controls their texts' needs; what is
        // left goes in equal shares to the controls that stretch.
        // A control the layout hides is shown by the code in place of others (a page of a
        // panel, say): it gets the room the shown ones leave, as if alone.
        const auto hidden = [](const Kit::CControlUI* item) {
            return item->GetAttribute(L"visible") == L"false" || item->GetAttribute(L"float") == L"true";
        };
        int asked = 0, shown = 0, stretching = 0;
        for (int i = 0; i < n; ++i) {
            const Kit::CControlUI* item = c->GetItemAt(i);
            if (hidden(item))
                continue;
            ++shown;
            asked += Ask(item);
            if (item->GetFixedWidth() <= 0 && !Is(item, L"Control"))
                ++stretching;
        }
        asked += padding * std::max(0, shown - 1);
        const int left = inner - asked;

        for (int i = 0; i < n; ++i) {
            Kit::CControlUI* item = c->GetItemAt(i);
            if (item->GetAttribute(L"float") == L"true")
                continue;
            if (item->GetFixedWidth() > 0)
                Walk(item, item->GetFixedWidth());
            else if (hidden(item))
                Walk(item, Ask(item) + left - padding);
            else
                Walk(item, Ask(item) + left / std::max(1, stretching));
        }
    }

    std::string language_, layout_;
    const CResourceConfig& texts_;
    QFont font_, bold_;
    std::map<std::wstring, const std::vector<int>*> code_;
    const Kit::CControlUI* caption_ = nullptr;
};

int WindowWidth(const fs::path& file)
{
    std::ifstream in(file);
    const std::string xml((std::istreambuf_iterator<char>(in)), {});
    std::smatch m;
    return std::regex_search(xml, m, std::regex(R"(<Window[^>]*\ssize="(\d+),(\d+)\")")) ? std::stoi(m[1]) : 0;
}

TEST(LayoutTextFit, EveryTextFitsItsControlInEveryLanguage)
{
    const QFont font = QApplication::font();
    std::vector<std::string> faults;
    for (int index = 0; index < 5; ++index) {
        TestSupport::TempFolder f;
        f.Write("ZD350Skin/Language/Language.ini", "[LanguageType]\nLanguageKey=" + std::to_string(index) + "\n");
        fs::create_directory_symlink(kSkin / kLanguages[index], f.Path() / "ZD350Skin" / kLanguages[index]);
        const CResourceConfig texts(f.Path());
        Kit::SetPromptLookup([&texts](int key) { return texts.GetPromptText(key); });
        for (const auto& entry : fs::directory_iterator(kSkin / "UIXml")) {
            if (entry.path().extension() != ".xml")
                continue;
            const std::string name = entry.path().stem().string();
            auto root = Kit::CDialogBuilder().Create(entry.path());
            ASSERT_NE(root, nullptr) << name;
            Checker checker(kLanguages[index], name, texts, font);
            // A menu layout's items take their texts from the menu table.
            if (const auto* items = MenuItemsOfLayout(L"UIXml//" + entry.path().stem().wstring() + L".xml"))
                for (const MenuItemText& item : *items)
                    if (Kit::CControlUI* c = root->FindControl(item.name))
                        c->SetText(texts.GetPromptText(item.promptKey));
            checker.Run(root.get(), WindowWidth(entry.path()));
            faults.insert(faults.end(), checker.faults.begin(), checker.faults.end());
        }
        Kit::SetPromptLookup({});
    }
    std::string all;
    for (const std::string& f : faults)
        all += f + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " texts are cut (font " << font.family().toStdString() << " "
                                << font.pointSizeF() << " pt):\n"
                                << all;
}

// The check finds a cut text: a label too narrow for its German text.
TEST(LayoutTextFit, FindsATextWiderThanItsControl)
{
    TestSupport::TempFolder f;
    f.Write("ZD350Skin/Language/Language.ini", "[LanguageType]\nLanguageKey=3\n");
    fs::create_directory_symlink(kSkin / "GEN", f.Path() / "ZD350Skin" / "GEN");
    const CResourceConfig texts(f.Path());
    Kit::SetPromptLookup([&texts](int key) { return texts.GetPromptText(key); });
    auto root = Kit::CDialogBuilder().CreateFromString(R"(<Window size="300,100"><VerticalLayout>
        <Label name="title" text="T"/>
        <HorizontalLayout><Label name="narrow" width="40" prompt="1910"/><Button name="wide" width="200" prompt="1451"/></HorizontalLayout>
        <HorizontalLayout><Combo name="combo" width="60"><ListLabelElement prompt="1926"/></Combo></HorizontalLayout>
      </VerticalLayout></Window>)");
    Kit::SetPromptLookup({});
    ASSERT_NE(root, nullptr);
    Checker checker("GEN", "test", texts, QApplication::font());
    checker.Run(root.get(), 300);
    ASSERT_EQ(checker.faults.size(), 2u);
    EXPECT_NE(checker.faults[0].find("narrow"), std::string::npos) << checker.faults[0];
    EXPECT_NE(checker.faults[1].find("combo"), std::string::npos) << checker.faults[1];
}

}  // namespace
