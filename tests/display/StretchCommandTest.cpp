// The stretch command on an opened FITS frame: the chosen curve and points
// are what the window shows, at any zoom, and what a BMP saves; the values
// saved as FITS stay the file's own. Bad points are named and keep the
// dialog open.
#include "support/PictureFixture.h"

#include "display/StretchDialog.h"
#include "platform/core/BmpReader.h"
#include "platform/qt/FitsFrame.h"

namespace {

class Stretch : public PictureFixture {
protected:
    void SetUp() override {
        PictureFixture::SetUp();
        // Values 10 y + x: 0 to 45 over 6 x 5 pixels.
        WriteFile("frame.fits", Bytes(EncodeFitsImage(FitsFrame(16, 6, 5))));
        child = Opened("frame.fits");
        ASSERT_NE(Shown(), nullptr);
    }
    const TFitsFrame* Shown() const {
        return dynamic_cast<const TFitsFrame*>(child->Image->Picture().Graphic());
    }
    // Runs the command with the user's typing and the button pressed.
    void Run(const QString& curve, const QString& black, const QString& white,
             QPushButton* TStretchDialog::*button) {
        prompts->onModal = [=, this](QDialog& shown) {
            auto& dialog = dynamic_cast<TStretchDialog&>(shown);
            dialog.Curve->setCurrentText(curve);
            dialog.Black->setText(black);
            dialog.White->setText(white);
            (dialog.*button)->click();
            stayedOpen = dialog.result() != QDialog::Accepted;
        };
        frame->Stretch1Click();
    }
    // The grey shown at pixel x, y of the frame (from the bottom left).
    int GreyAt(int x, int y) const {
        const QImage picture = child->Image->grab().toImage();
        const int scale = child->Image->width() / 6;
        return picture.pixelColor(x * scale, (4 - y) * scale).value();
    }

    TChild* child = nullptr;
    bool stayedOpen = false;
};

TEST_F(Stretch, ALinearRangeIsWhatTheWindowShowsAtAnyZoomAndWhatBmpSaves) {
    Run("リニア", "10", "30", &TStretchDialog::ApplyButton);
    EXPECT_EQ(Shown()->Stretch(), (DisplayStretch{StretchCurve::Linear, 10, 30}));
    const struct {
        int x, y, grey;
    } pixels[] = {{5, 0, 0}, {0, 1, 0}, {3, 1, 38}, {5, 2, 191}, {0, 3, 255}};
    for (const auto& p : pixels)
        EXPECT_EQ(GreyAt(p.x, p.y), p.grey) << p.x << ", " << p.y;
    frame->Button1Click();
    ASSERT_EQ(child->Image->width(), 12);
    for (const auto& p : pixels)
        EXPECT_EQ(GreyAt(p.x, p.y), p.grey) << "zoomed " << p.x << ", " << p.y;

    Choose("shown.bmp", 1);
    frame->SaveButtonClick();
    const std::string bmp = ReadFile("shown.bmp");
    const Dib saved = ReadBmp(std::vector<uint8_t>(bmp.begin(), bmp.end()));
    EXPECT_EQ(saved.Width(), 6);
    // The third row from the top is y = 2.
    EXPECT_EQ(saved.Palette().at(saved.Index(5, 2)).red, 191);

    // As FITS the values are the file's, whatever the stretch.
    Choose("values", 3);
    frame->SaveButtonClick();
    const std::string fits = ReadFile("values.fits");
    const FitsImage image = DecodeFits(std::vector<uint8_t>(fits.begin(), fits.end()));
    EXPECT_EQ(image.stored, Shown()->Image().stored);
    EXPECT_EQ(image.Value(5, 4), 45);
    EXPECT_EQ(image.cards.back().substr(0, 40), "HISTORY KALVIR: saved from frame.fits   ");
}

TEST_F(Stretch, BadPointsAreNamedAndKeepTheDialogOpen) {
    const DisplayStretch before = Shown()->Stretch();
    const struct {
        const char *black, *white, *message;
    } cases[] = {
        {"abc", "30", "黒レベルには数値を入力してください ('abc')"},
        {"10", "inf", "白レベルには数値を入力してください ('inf')"},
        {"30", "30", "白レベルは黒レベルより大きくしてください"},
    };
    for (const auto& c : cases) {
        prompts->messages.clear();
        Run("リニア", c.black, c.white, &TStretchDialog::ApplyButton);
        EXPECT_TRUE(stayedOpen) << c.message;
        ASSERT_EQ(prompts->messages.size(), 1u) << c.message;
        EXPECT_EQ(prompts->messages[0].toStdString(), c.message);
        EXPECT_EQ(Shown()->Stretch(), before);
    }
}

// 自動 puts the automatic choice back into the fields; only 適用 shows it.
TEST_F(Stretch, AutoRefillsTheFieldsAndCancelChangesNothing) {
    const DisplayStretch automatic = Shown()->Stretch();
    Run("リニア", "1", "2", &TStretchDialog::ApplyButton);
    prompts->onModal = [&](QDialog& shown) {
        auto& dialog = dynamic_cast<TStretchDialog&>(shown);
        EXPECT_EQ(dialog.Black->text(), "1");
        dialog.AutoButton->click();
        EXPECT_EQ(dialog.Curve->currentText(), "asinh");
        EXPECT_EQ(dialog.Black->text().toDouble(), automatic.black);
        dialog.CancelButton->click();
    };
    frame->Stretch1Click();
    EXPECT_EQ(Shown()->Stretch(), (DisplayStretch{StretchCurve::Linear, 1, 2}));
}

TEST_F(Stretch, APictureThatIsNoFrameGetsNoDialog) {
    WriteFile("stars.bmp", Bytes(EncodeBmp(Pattern(6, 5))));
    Opened("stars.bmp");
    bool shown = false;
    prompts->onModal = [&](QDialog&) { shown = true; };
    frame->Stretch1Click();
    EXPECT_FALSE(shown);
}

} // namespace
