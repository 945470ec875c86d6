/*
 * Lays the interface out once, in fixed design units on a canvas, and fits that canvas to the
 * window with a single scale and offset. The children do not know each other: they report through
 * callbacks set here, and the editor passes the news on to the graph, band panel, header and
 * footer. Completed edits go through editEnded(), which closes the undo step. A timer follows the
 * dock state held by the processor and shrinks the editor when the host's window is too small for
 * it. Keys and the band menu act on the same view object as the children.
 */
#include "KeltoEditor.h"

#include "plugin/ParameterLayout.h"
#include "widgets/KeltoLookAndFeel.h"
#include "widgets/Palette.h"

#include <cmath>

namespace kelto::ui
{
namespace
{
// About 15 ticks a second, so the dock opens or closes up to 66 ms after the state changes.
constexpr int kTimerMs = 66;
constexpr int kTooltipDelayMs = 600;
constexpr int kMargin = 14;
constexpr int kTopMargin = 12;
constexpr int kDockWidth = 546;
constexpr int kHeaderHeight = 46;
constexpr int kFooterHeight = 54;
constexpr int kFaderWidth = 84;
constexpr int kSectionGap = 8;
constexpr int kFaderGap = 12;
constexpr int kPanelOffset = 14;
constexpr int kPanelHeight = 184;
// Only heights are fixed; applyResizeLimits() derives the widths from the current proportions.
constexpr int kMinimumHeight = 532;
constexpr int kMaximumHeight = 2280;
// A page number in place of a band: bands count from 0 and -1 means none, so tests for a real band
// use >= 0.
constexpr int kMakeRoomPage = -2;

// Band menu item IDs.
enum BandMenuItem
{
    // PopupMenu reports 0 when it closes without a choice, so no item may use this ID.
    dismissed = 0,
    dynamicItem = 1,
    soloItem = 2,
    enabledItem = 3,
    resetGainItem = 4,
    deleteItem = 5,
    // Each submenu owns a block of 100 IDs, and an item's ID is the block's start plus its index.
    // Placement 2 is therefore 202, and no list may grow past 100 names.
    firstShape = 100,
    firstPlacement = 200,
    firstSlope = 300
};

// Falls back to 1 when no primary display is known.
float primaryDisplayScale()
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return (float) display->scale;

    return 1.0f;
}

// IDs run on from firstId, and the entry at index current is ticked. An index outside the list
// ticks nothing.
juce::PopupMenu choiceMenu (const juce::StringArray& names, int firstId, int current)
{
    juce::PopupMenu menu;

    for (int i = 0; i < names.size(); ++i)
        menu.addItem (firstId + i, names[i], true, i == current);

    return menu;
}
} // namespace

KeltoEditor::KeltoEditor (KeltoProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      keltoProcessor (processorToEdit),
      view (processorToEdit),
      tooltips (*this, kTooltipDelayMs),
      header (view),
      graph (view),
      bandPanel (view),
      footer (view),
      dock (view),
      fader (view)
{
    // The canvas fills every pixel, so whatever window holds the editor need not paint under it first.
    setOpaque (true);
    // Pop-up menus and other windows that do not sit inside the editor take their look from the
    // desktop default; the editor's own children take it from setLookAndFeel() below.
    juce::Desktop::getInstance().setDefaultLookAndFeel (&sharedLookAndFeel());

    addChildrenToCanvas();
    canvas.setSize (kDesignWidth, kDesignHeight);
    addAndMakeVisible (canvas);
    setLookAndFeel (&sharedLookAndFeel());

    connectCallbacks();
    keltoProcessor.getStateChangeBroadcaster().addChangeListener (this);
    keltoProcessor.setEditorListening (true);
    keltoProcessor.setEditorOpen (true);
    // The view may already hold a selection, so the panel starts from it and not from an empty
    // page.
    bandPanel.setBand (view.selectedBand());

    setResizable (true, true);
    // Must be settled before the limits and the size, because the design width they use depends on
    // whether the dock is shown.
    dockShown = keltoProcessor.isLinked() && keltoProcessor.isMixOpen();
    dock.setVisible (dockShown);
    applyResizeLimits();
    // Triggers the first resized(), so it comes after the children, callbacks and limits are in
    // place.
    setSize (getDesignWidth(), kDesignHeight);

    setWantsKeyboardFocus (true);
    startTimer (kTimerMs);
}

KeltoEditor::~KeltoEditor()
{
    // The timer and the listener go first so that neither calls into an editor being taken apart.
    // The processor is then told that no editor is listening or open.
    stopTimer();
    keltoProcessor.getStateChangeBroadcaster().removeChangeListener (this);
    keltoProcessor.setEditorListening (false);
    keltoProcessor.setEditorOpen (false);
    setLookAndFeel (nullptr);
}

void KeltoEditor::addChildrenToCanvas()
{
    // Later children lie in front of earlier ones, so the band panel has to follow the graph it
    // covers.
    canvas.addAndMakeVisible (header);
    canvas.addAndMakeVisible (graph);
    canvas.addAndMakeVisible (bandPanel);
    // The panel lies over the graph, which repaints whenever the spectra move: the panel is then
    // composited from its last picture rather than painted again, gradients and dials and all.
    bandPanel.setBufferedToImage (true);
    canvas.addAndMakeVisible (footer);
    // Added without being shown; the constructor and followSessionState() decide its visibility.
    canvas.addChildComponent (dock);
    canvas.addAndMakeVisible (fader);
}

void KeltoEditor::connectCallbacks()
{
    // A change of target swaps the parameters behind the controls, so it needs a full rebind and
    // not just a refresh.
    view.onTargetChanged = [this] { rebindToView(); };
    dock.onDockChanged = [this] {
        graph.repaint();
        fader.repaint();
    };
    fader.onEditEnd = [this] { editEnded(); };

    graph.onSelectionChanged = [this] { bandPanel.setBand (view.selectedBand()); };
    graph.onEditEnd = [this] { editEnded(); };
    graph.onBandMenu = [this] (int band) { showBandMenu (band); };

    bandPanel.onEditEnd = [this] { editEnded(); };
    // Adding or removing bands is a finished edit and closes an undo step at once. onCurveChanged
    // below only redraws, as it can come many times during one drag; onEditEnd then closes the
    // step.
    bandPanel.onBandsChanged = [this] {
        graph.refresh();
        graph.repaint();
        editEnded();
    };
    bandPanel.onCurveChanged = [this] { graph.refresh(); };

    header.onStateChanged = [this] {
        graph.refresh();
        bandPanel.setBand (view.selectedBand());
        footer.refresh();
    };
    // Selects the make-room page in the view as well as in the panel, so that a later setBand
    // (view.selectedBand()) keeps that page.
    header.onMakeRoom = [this] {
        view.setSelectedBand (kMakeRoomPage);
        graph.refresh();
        bandPanel.setBand (kMakeRoomPage);
        editEnded();
    };
}

// The header is refreshed after the commit so that its undo and redo buttons see the new step.
void KeltoEditor::editEnded()
{
    view.commitUndoStep();
    header.refresh();
}

//==============================================================================
void KeltoEditor::paint (juce::Graphics& g)
{
    // Only the margins the scaled canvas leaves: the canvas paints itself, and, scaled, it is not one of
    // the children JUCE leaves out of this paint by itself. Its own edge pixels are painted by both.
    const auto covered = getLocalArea (&canvas, canvas.getLocalBounds()).reduced (1);
    g.excludeClipRegion (covered);
    g.fillAll (Palette::canvas);
}

float KeltoEditor::scaleFor (int designWidth) const noexcept
{
    return juce::jmin ((float) getHeight() / (float) kDesignHeight, (float) getWidth() / (float) designWidth);
}

void KeltoEditor::resized()
{
    const auto designWidth = getDesignWidth();
    const auto s = scaleFor (designWidth);
    // Half the spare space goes to each side. In the case of 2 and 1.5 times, a quarter of the
    // design height is left above and below.
    const auto offsetX = ((float) getWidth() - s * (float) designWidth) / 2.0f;
    const auto offsetY = ((float) getHeight() - s * (float) kDesignHeight) / 2.0f;

    // Scaling comes first, so the offsets stay in editor pixels and are not scaled themselves.
    canvas.setTransform (juce::AffineTransform::scale (s).translated (offsetX, offsetY));
    // The bounds stay in design units whatever the window size; only the transform changes with
    // it.
    canvas.setBounds (0, 0, designWidth, kDesignHeight);
    layOutCanvas();
    updateRenderScale (s);
}

void KeltoEditor::layOutCanvas()
{
    auto area = canvas.getLocalBounds();

    if (dockShown)
    {
        dock.setBounds (kMargin, 0, juce::jmin (area.getWidth() - 2 * kMargin, kDockWidth), area.getHeight());
        // The dock takes 14 + 546 + 14 = 574 px against a bare margin of 14, so the rest starts
        // 560 px further right. The dock itself uses the full height, without top and bottom
        // margins.
        area.removeFromLeft (kMargin + kDockWidth + kMargin);
    }
    else
    {
        area.removeFromLeft (kMargin);
    }

    area.removeFromRight (kMargin);
    area.removeFromTop (kTopMargin);
    area.removeFromBottom (kTopMargin);

    // The order of the cuts shapes the layout: header and footer are taken before the fader and so
    // span the full width, the fader fills the height between them, and the graph gets what is
    // left.
    header.setBounds (area.removeFromTop (kHeaderHeight));
    area.removeFromTop (kSectionGap);
    footer.setBounds (area.removeFromBottom (kFooterHeight));
    area.removeFromBottom (kSectionGap);
    fader.setBounds (area.removeFromRight (kFaderWidth));
    area.removeFromRight (kFaderGap);
    graph.setBounds (area);

    const auto panelHeight = juce::jmin (area.getHeight(), kPanelHeight);
    // The panel is not cut out of the area: it overlaps the graph, starting 14 px below its top.
    bandPanel.setBounds (area.getX(), area.getY() + kPanelOffset, area.getWidth(), panelHeight);
    bandPanel.toFront (false);
    // Tells the graph how much of its top is covered, normally 14 + 184 = 198 px, so that its gain
    // scale can start below the panel.
    graph.setInsets ((float) (kPanelOffset + panelHeight), 0.0f);
}

void KeltoEditor::updateRenderScale (float editorScale)
{
    // Display scale times editor scale: 2 x 1.5 renders at 3, while 2 x 2.5 = 5 is held at 4.
    const auto renderScale = juce::jlimit (0.5f, 4.0f, primaryDisplayScale() * editorScale);

    // Differences up to 0.01 are ignored, so a resize by a pixel or so need not change the graph's
    // render scale.
    if (std::abs (renderScale - graph.getRenderScale()) > 0.01f)
        graph.setRenderScale (renderScale);
}

void KeltoEditor::applyResizeLimits()
{
    // The proportions change with the dock, so this has to run again whenever dockShown does. With
    // a ratio of 1.5, say, the smallest size would be 798 x 532.
    const auto ratio = (double) getDesignWidth() / (double) kDesignHeight;
    setResizeLimits (juce::roundToInt (ratio * kMinimumHeight), kMinimumHeight,
                     juce::roundToInt (ratio * kMaximumHeight), kMaximumHeight);
    getConstrainer()->setFixedAspectRatio (ratio);
}

//==============================================================================
void KeltoEditor::timerCallback()
{
    // Runs first, so that a size grown for the dock is checked against the host's window in the
    // same tick.
    followSessionState();
    fitToHostWindow();
}

void KeltoEditor::followSessionState()
{
    const bool shown = keltoProcessor.isLinked() && keltoProcessor.isMixOpen();

    if (shown == dockShown)
        return;

    // The scale is taken with the old design width, before dockShown flips. The window then grows
    // or shrinks by the dock's share while the controls keep their size.
    const auto s = scaleFor (getDesignWidth());
    dockShown = shown;
    dock.setVisible (shown);
    applyResizeLimits();

    const auto newWidth = juce::roundToInt ((float) getDesignWidth() * s);
    const auto newHeight = juce::roundToInt ((float) kDesignHeight * s);

    // setSize() with an unchanged size does not call resized(), yet the canvas must still be laid
    // out for the new dock state.
    if (newWidth == getWidth() && newHeight == getHeight())
        resized();
    else
        setSize (newWidth, newHeight);
}

void KeltoEditor::fitToHostWindow()
{
    // Without a parent there is no window to fit into yet.
    if (getParentComponent() == nullptr)
        return;

    auto* top = getTopLevelComponent();
    const auto bounds = top->getLocalArea (this, getLocalBounds());
    // The room runs from the editor's left edge to the window's right edge: an editor at x = 10 in
    // a window 1000 wide has 990. Whatever the host puts to the right or below is not counted.
    const auto availableWidth = top->getWidth() - bounds.getX();
    const auto availableHeight = top->getHeight() - bounds.getY();

    if (availableWidth < 1 || availableHeight < 1)
        return;

    // Only ever shrinks: an editor that fits is left at its size, even in a much larger window.
    if (getWidth() <= availableWidth && getHeight() <= availableHeight)
        return;

    const auto designWidth = (float) getDesignWidth();
    const auto s = juce::jmin ((float) availableHeight / (float) kDesignHeight, (float) availableWidth / designWidth);
    const auto newWidth = juce::roundToInt (designWidth * s);
    const auto newHeight = juce::roundToInt ((float) kDesignHeight * s);

    // Rounding can lead back to the present size; stopping here also spares the query below.
    if (newWidth == getWidth() && newHeight == getHeight())
        return;

    // Not while the user drags the host's window frame: the button is held on the host's window,
    // where JUCE's last known modifiers never see it, so ask the display server (only when a resize
    // would follow: the question is a round trip). On X11 the answer also becomes JUCE's last known
    // button state until the next event reaches the editor, which is what a held button is.
    if (juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown())
        return;

    setSize (newWidth, newHeight);
}

//==============================================================================
bool KeltoEditor::keyPressed (const juce::KeyPress& key)
{
    // Returning true uses the key up; false lets it travel on, so keys with nothing to act on are
    // not swallowed.
    const auto modifiers = key.getModifiers();
    const bool noModifiers = ! (modifiers.isShiftDown() || modifiers.isCommandDown() || modifiers.isAltDown());
    // False for -1 and for the make-room page, -2, so Delete, S and D do nothing there.
    const bool bandSelected = view.selectedBand() >= 0;
    const auto code = key.getKeyCode();
    const auto character = key.getTextCharacter();

    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) && noModifiers && bandSelected)
    {
        removeSelectedBand();
        return true;
    }

    if (modifiers.isCommandDown() && (code == 'Z' || code == 'z'))
    {
        // Shift turns undo into redo; Command+Y below does the same.
        if (modifiers.isShiftDown())
            view.redo();
        else
            view.undo();

        return true;
    }

    if (modifiers.isCommandDown() && (code == 'Y' || code == 'y'))
    {
        view.redo();
        return true;
    }

    // Compares the typed character and not the key code, so a capital S does not match.
    if (character == 's' && bandSelected)
    {
        toggleSelectedSolo();
        return true;
    }

    if (character == 'd' && bandSelected)
    {
        toggleSelectedDynamics();
        return true;
    }

    if (character == 'm' && keltoProcessor.isLinked())
    {
        // Only the processor's state changes here. The dock and the MIX button follow on their own
        // timers.
        keltoProcessor.setMixOpen (! keltoProcessor.isMixOpen());
        return true;
    }

    if (character == 'o' && keltoProcessor.isLinked())
    {
        keltoProcessor.setOverlayOn (! keltoProcessor.isOverlayOn());
        return true;
    }

    if (code == juce::KeyPress::escapeKey && noModifiers)
    {
        escape();
        return true;
    }

    return false;
}

void KeltoEditor::removeSelectedBand()
{
    // The band is removed before the graph refreshes, and the undo step is closed last so that it
    // covers the removal.
    view.removeBand (view.selectedBand());
    graph.refresh();
    bandPanel.setBand (-1);
    editEnded();
}

void KeltoEditor::toggleSelectedSolo()
{
    const auto band = view.selectedBand();
    view.setSolo (band, ! view.isSolo (band));
    // The change did not come from the panel, so its buttons have to be told to re-read the state.
    bandPanel.refreshToggles();
}

void KeltoEditor::toggleSelectedDynamics()
{
    toggleBandParameter (view.selectedBand(), "dyn");
    bandPanel.refreshToggles();
}

void KeltoEditor::toggleBandParameter (int band, const char* suffix)
{
    const auto id = bandParameterId (band, suffix);
    // Switches are stored as floats; anything above 0.5 counts as on and becomes 0, the rest
    // becomes 1.
    view.setParam (id, view.getParam (id) > 0.5f ? 0.0f : 1.0f);
}

void KeltoEditor::escape()
{
    // Escape works in two stages: with another track on screen it only returns to the own EQ, and
    // a further press clears the selection.
    if (view.isRemote())
    {
        view.setTarget (-1);
        return;
    }

    view.setSelectedBand (-1);
    graph.refresh();
    bandPanel.setBand (-1);
}

//==============================================================================
void KeltoEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The state was replaced under the same target, so re-reading is enough and the attachments
    // stay.
    graph.refresh();
    bandPanel.setBand (view.selectedBand());
    header.refresh();
    footer.refresh();
}

void KeltoEditor::rebindToView()
{
    // Header and footer are re-attached and the panel's page rebuilt before setBand() fills it, so
    // that it shows values of the new target.
    header.rebind();
    footer.rebind();
    bandPanel.rebindMakeRoomButton();
    bandPanel.rebuildPage();
    graph.refresh();
    bandPanel.setBand (view.selectedBand());
    graph.repaint();
    fader.repaint();
}

//==============================================================================
juce::PopupMenu KeltoEditor::makeBandMenu (int band)
{
    juce::PopupMenu menu;

    // An unused band gives an empty menu.
    if (! view.isBandUsed (band))
        return menu;

    // Choice parameters hold an index as a float; rounded, it picks the ticked entry in each
    // submenu.
    const auto type = juce::roundToInt (view.getParam (bandParameterId (band, "type")));
    const auto placement = juce::roundToInt (view.getParam (bandParameterId (band, "chan")));
    const auto slope = juce::roundToInt (view.getParam (bandParameterId (band, "slope")));

    menu.addSubMenu ("Shape", choiceMenu (filterTypeNames(), firstShape, type));
    menu.addSubMenu ("Placement", choiceMenu (channelModeNames(), firstPlacement, placement));

    // Slope is offered only for the shapes at positions 3 and 4 of filterTypeNames().
    if (type == 3 || type == 4)
        menu.addSubMenu ("Slope", choiceMenu (slopeNames(), firstSlope, slope));

    menu.addSeparator();
    menu.addItem (dynamicItem, "Dynamic", true, view.getParam (bandParameterId (band, "dyn")) > 0.5f);
    menu.addItem (soloItem, "Solo", true, view.isSolo (band));
    menu.addItem (enabledItem, "Enabled", true, view.getParam (bandParameterId (band, "on")) > 0.5f);
    menu.addSeparator();
    menu.addItem (resetGainItem, "Reset gain");
    menu.addItem (deleteItem, "Delete band");
    return menu;
}

void KeltoEditor::showBandMenu (int band)
{
    if (! view.isBandUsed (band))
        return;

    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    // The target area is set after the target component, which would otherwise put its own bounds
    // there. The 1 x 1 rectangle opens the menu at the pointer, not at the graph's edge.
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&graph)
                             .withTargetScreenArea (juce::Rectangle<int> (mouse.x, mouse.y, 1, 1));

    // Returns at once; the choice arrives later through the callback, which carries the band
    // number with it.
    makeBandMenu (band).showMenuAsync (options, bandMenuCallback (band));
}

std::function<void (int)> KeltoEditor::bandMenuCallback (int band)
{
    // The host may close the window while the menu is open: the choice is then dropped.
    return [safeEditor = juce::Component::SafePointer<KeltoEditor> (this), band] (int result) {
        if (safeEditor != nullptr)
            safeEditor->applyBandMenuResult (band, result);
    };
}

void KeltoEditor::applyBandMenuResult (int band, int result)
{
    // Leaving here keeps a dismissed menu from closing an undo step.
    if (result == dismissed)
        return;

    if (result == dynamicItem)
        toggleBandParameter (band, "dyn");
    else if (result == soloItem)
        view.setSolo (band, ! view.isSolo (band));
    else if (result == enabledItem)
        toggleBandParameter (band, "on");
    else if (result == resetGainItem)
        view.setParam (bandParameterId (band, "gain"), 0.0f);
    else if (result == deleteItem)
    {
        view.removeBand (band);
        // Done here because refreshToggles() below does not change which band the panel shows.
        bandPanel.setBand (-1);
    }
    else if (result >= firstShape && result < firstShape + 100)
        view.setParam (bandParameterId (band, "type"), (float) (result - firstShape));
    else if (result >= firstPlacement && result < firstPlacement + 100)
        view.setParam (bandParameterId (band, "chan"), (float) (result - firstPlacement));
    else if (result >= firstSlope && result < firstSlope + 100)
        view.setParam (bandParameterId (band, "slope"), (float) (result - firstSlope));
    else
        return;

    // Shared by the choices that changed something. An ID of 302 was written as slope 2 above and
    // is then redrawn and closed as one undo step; an unknown ID has already returned.
    graph.refresh();
    bandPanel.refreshToggles();
    editEnded();
}
} // namespace kelto::ui

// The processor's one dependency on the editor lives here, with the editor, so that nothing in the
// plug-in's own folder includes the layer built on top of it.
juce::AudioProcessorEditor* kelto::KeltoProcessor::createEditor() { return new kelto::ui::KeltoEditor (*this); }
