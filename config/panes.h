// Property pane models: filled in with the panes.
#pragma once
