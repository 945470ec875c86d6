#pragma once

#include "BandPanel.h"
#include "CurveDisplay.h"
#include "EditorCanvas.h"
#include "FaderStrip.h"
#include "FooterBar.h"
#include "HeaderBar.h"
#include "HoverTooltips.h"
#include "LinkDock.h"
#include "view/EqView.h"
#include "plugin/KeltoProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace kelto::ui
{
/** The plug-in window. It owns the view of the EQ on screen and the six parts of the window, lays
    them out on a fixed design size scaled to the window, wires their callbacks together, handles
    the keyboard and the band menu, and follows the session (the dock shows while linked and the
    mix is open). Message thread only. */
class KeltoEditor : public juce::AudioProcessorEditor, public juce::ChangeListener, private juce::Timer
{
public:
    static constexpr int kDesignWidth = 1296;
    static constexpr int kDesignWidthWithDock = 1856;
    static constexpr int kDesignHeight = 760;

    explicit KeltoEditor (KeltoProcessor& processor);
    ~KeltoEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Opens the context menu of a band that exists, at the mouse position. */
    void showBandMenu (int band);

    /** Carries out a choice of the band menu (0 = dismissed). */
    void applyBandMenuResult (int band, int result);

    /** The band menu as showBandMenu builds it; empty for a band that does not exist. */
    juce::PopupMenu makeBandMenu (int band);

    /** What the open menu calls with the choice: it does nothing once the editor is gone. */
    std::function<void (int)> bandMenuCallback (int band);

    /** The 66 ms tick: the dock follows the session, the window fits the host's frame. */
    void timerCallback() override;

    int getDesignWidth() const noexcept { return dockShown ? kDesignWidthWithDock : kDesignWidth; }
    bool isDockShown() const noexcept { return dockShown; }

    view::EqView& getView() noexcept { return view; }
    juce::Component& getCanvas() noexcept { return canvas; }
    HeaderBar& getHeader() noexcept { return header; }
    CurveDisplay& getGraph() noexcept { return graph; }
    BandPanel& getBandPanel() noexcept { return bandPanel; }
    FooterBar& getFooter() noexcept { return footer; }
    LinkDock& getDock() noexcept { return dock; }
    FaderStrip& getFader() noexcept { return fader; }

private:
    void addChildrenToCanvas();
    void connectCallbacks();
    void layOutCanvas();
    void updateRenderScale (float editorScale);
    void applyResizeLimits();
    void followSessionState();
    void fitToHostWindow();
    float scaleFor (int designWidth) const noexcept;

    void editEnded();
    void selectionChanged();
    void removeSelectedBand();
    void toggleSelectedSolo();
    void toggleSelectedDynamics();
    void escape();
    void rebindToView();
    void toggleBandParameter (int band, const char* suffix);

    bool dockShown = false;
    KeltoProcessor& keltoProcessor;
    view::EqView view;
    HoverTooltips tooltips;
    EditorCanvas canvas;
    HeaderBar header;
    CurveDisplay graph;
    BandPanel bandPanel;
    FooterBar footer;
    LinkDock dock;
    FaderStrip fader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeltoEditor)
};
} // namespace kelto::ui
