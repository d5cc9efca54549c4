// A second host process for the settings tests: sets numbered keys in the shared settings
// ("<prefix>0" ... ) to the round number, round after round, with short random pauses, then
// closes its settings. Usage: VeltraneSettingsWriterTool <key prefix> <keys> <rounds>

#include "ui/AppSettings.h"

#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc != 4)
        return 2;

    const juce::String prefix (argv[1]);
    const int keys = std::atoi (argv[2]);
    const int rounds = std::atoi (argv[3]);

    if (prefix.isEmpty() || keys <= 0 || rounds <= 0)
        return 2;

    juce::Random random;
    cstl::AppSettings settings ("Veltrane");

    for (int round = 1; round <= rounds; ++round)
    {
        for (int key = 0; key < keys; ++key)
        {
            settings.setValue (prefix + juce::String (key), round);
            juce::Thread::sleep (random.nextInt (40));
        }
    }

    return 0;
}
