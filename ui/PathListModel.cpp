/*
 * Feeds a list box one line of text per path and passes the delete key on to a callback, leaving
 * the paths themselves unchanged.
 */
#include "ui/MainComponent.h"

MainComponent::PathListModel::PathListModel (const juce::StringArray& pathsToShow) : paths (pathsToShow) {}

int MainComponent::PathListModel::getNumRows()
{
    return paths.size();
}

void MainComponent::PathListModel::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height,
                                                     bool rowIsSelected)
{
    // The list box also asks for the empty rows that fill its height; they keep the stripes.
    if (rowIsSelected)
        g.fillAll (juce::Colour (0xff4444aa));
    else
        g.fillAll (juce::Colour (rowNumber % 2 != 0 ? 0xff2a2a2a : 0xff333333));

    g.setColour (juce::Colours::white);
    g.setFont (g.getCurrentFont().withHeight (14.0f));

    // With 3 paths, row 3 and beyond stop at the background. The width less 12 leaves 6 pixels
    // free on each side.
    if (juce::isPositiveAndBelow (rowNumber, paths.size()))
        g.drawText (paths[rowNumber], 6, 0, width - 12, height, juce::Justification::centredLeft, true);
}

void MainComponent::PathListModel::deleteKeyPressed (int)
{
    // The row number is not passed on, and without a callback the key does nothing.
    if (onDeleteKey)
        onDeleteKey();
}
