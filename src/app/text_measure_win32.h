// The layout's measuring hooks, answered by DirectWrite with the renderer's text formats.
#pragma once

// Points the layout's hooks at DirectWrite and the network switch.
void install_layout_hooks();
