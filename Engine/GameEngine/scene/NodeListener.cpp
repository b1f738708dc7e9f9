#include "scene/NodeListener.h"

#include "scene/Node.h"

NodeListener::~NodeListener() { SetNode(nullptr); }

void NodeListener::SetNode(Node* node) {
    if (mpListenedNode) mpListenedNode->RemoveListener(this);
    if (node) node->AddListener(this);
}
