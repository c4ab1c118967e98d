// Runs in the application's world as each page's document is created; the view defines
// groupTag, blocksShownWhileLoading and blocksPerGroup before it.
//
// A book's page has tens of thousands of blocks directly in its body. While the page is parsed
// only the first ones take part (enough to fill any screen), as the view would otherwise lay
// out again at every frame all it has parsed. Once it is parsed, runs of blocks are put into
// groups of the view's own, and a group out of sight is skipped with all it holds, tables too,
// at a size estimated until it comes near and remembered after. The groups' tag names no
// element of the page, and the view takes them out of the markup it gives: the page's markup,
// and so the saved page, stay as they are. The sheet is adopted by the document, not written
// into it. A print lays out every block: none may be skipped there.
(() => {
  const sheet = new CSSStyleSheet();
  sheet.replaceSync(`
body > :nth-child(n+${blocksShownWhileLoading + 1}) { display: none; }
body > *, ${groupTag} > * { content-visibility: auto; contain-intrinsic-size: auto 2em; }
${groupTag} { display: block; content-visibility: auto; }
${groupTag} > :first-child { margin-top: 0 !important; }
${groupTag} > :last-child { margin-bottom: 0 !important; }
@media print { body > *, ${groupTag}, ${groupTag} > * { content-visibility: visible; } }`);
  document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
  const blocksRule = sheet.cssRules[1];
  const blocksSelector = blocksRule.selectorText;

  const blockTags = new Set([
    'ADDRESS', 'BLOCKQUOTE', 'DIV', 'DL', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'HR', 'OL', 'P',
    'PRE', 'TABLE', 'UL'
  ]);
  // Between blocks, only what takes no room may go into a group with them.
  const groupable = (node) => node.nodeType === Node.ELEMENT_NODE
      ? blockTags.has(node.tagName)
      : node.nodeType === Node.COMMENT_NODE ||
          (node.nodeType === Node.TEXT_NODE && node.data.trim() === '');

  // Runs of at most blocksPerGroup blocks, each as the nodes it spans, in the page's order.
  function runsOfBlocks(body) {
    const runs = [];
    let run = [];
    let blocks = 0;
    const close = () => {
      if (blocks > 0) runs.push(run);
      run = [];
      blocks = 0;
    };
    for (const node of Array.from(body.childNodes)) {
      if (!groupable(node)) {
        close();
        continue;
      }
      if (node.nodeType === Node.ELEMENT_NODE && blocks === blocksPerGroup) close();
      run.push(node);
      if (node.nodeType === Node.ELEMENT_NODE) ++blocks;
    }
    close();
    return runs;
  }

  // A group is a formatting context of its own: the margins of its first and last blocks would
  // no longer meet those of the blocks beside it. The group takes them over instead. The page
  // has no sheet, and all its blocks here share their parent: a block's margins follow from its
  // tag and its own style, and are read once for each of these.
  function marginsOfBlocks() {
    const known = new Map();
    return (block) => {
      const key = `${block.tagName} ${block.getAttribute('style')} ${block.getAttribute('dir')}`;
      if (!known.has(key)) {
        const style = getComputedStyle(block);
        known.set(key, [style.marginTop, style.marginBottom]);
      }
      return known.get(key);
    };
  }

  const blocksOf = (run) => run.filter((node) => node.nodeType === Node.ELEMENT_NODE);

  function outerMargins(run, marginsOf) {
    const blocks = blocksOf(run);
    return [marginsOf(blocks[0])[0], marginsOf(blocks[blocks.length - 1])[1]];
  }

  // Near the group's real height, so that the scroll bar moves little as groups are shown: a
  // block is as tall, with its margin, as the blocks shown while parsing mostly are (one tall
  // block, a long contents, says nothing of the rest), and a table by its rows. Reading the
  // blocks' text would take seconds and a copy of it for a book.
  function heightOfBlocks(body) {
    const tops = Array.prototype.slice.call(body.children, 0, blocksShownWhileLoading)
                     .map((block) => block.getBoundingClientRect().top);
    const steps = tops.slice(1).map((top, i) => top - tops[i]).filter((step) => step > 0);
    steps.sort((a, b) => a - b);
    const lineHeight = 1.2 * parseFloat(getComputedStyle(body).fontSize);
    const perBlock = steps.length > 0 ? steps[steps.length >> 1] : lineHeight;
    return (block) => block.tagName === 'TABLE'
        ? Math.max(perBlock, block.rows.length * 1.5 * lineHeight)
        : perBlock;
  }

  function estimatedHeight(run, heightOf) {
    return Math.round(blocksOf(run).reduce((sum, block) => sum + heightOf(block), 0));
  }

  const isGroup = (node) => node.localName === groupTag;

  // Nodes moved into or out of a group take the user's selection with them only if each end
  // of it is put back: an end whose container is the body or a group is kept as the node it
  // stands before or after, and every other end stays as it is.
  function keepingSelection(change) {
    const selection = getSelection();
    if (selection.rangeCount === 0) {
      change();
      return;
    }
    const ends = [
      endOf(selection.anchorNode, selection.anchorOffset),
      endOf(selection.focusNode, selection.focusOffset),
    ];
    change();
    selection.setBaseAndExtent(...placeOf(ends[0]), ...placeOf(ends[1]));
  }

  function endOf(node, offset) {
    if (node !== document.body && !isGroup(node)) return {node, offset};
    const children = node.childNodes;
    if (offset < children.length) {
      const next = children[offset];
      return {before: isGroup(next) ? next.firstChild : next};
    }
    if (offset > 0) {
      const previous = children[offset - 1];
      return {after: isGroup(previous) ? previous.lastChild : previous};
    }
    return {node, offset};
  }

  function placeOf(end) {
    const indexOf = (node) => Array.prototype.indexOf.call(node.parentNode.childNodes, node);
    if (end.before) return [end.before.parentNode, indexOf(end.before)];
    if (end.after) return [end.after.parentNode, indexOf(end.after) + 1];
    return [end.node, end.offset];
  }

  function group() {
    const body = document.body;
    if (!body) return;
    const runs = runsOfBlocks(body);
    const heightOf = heightOfBlocks(body);
    const marginsOf = marginsOfBlocks();
    const margins = runs.map((run) => outerMargins(run, marginsOf));  // before the page changes
    keepingSelection(() => runs.forEach((run, i) => {
      const wrapper = document.createElement(groupTag);
      wrapper.style.margin = `${margins[i][0]} 0px ${margins[i][1]}`;
      wrapper.style.containIntrinsicSize = `auto ${estimatedHeight(run, heightOf)}px`;
      body.insertBefore(wrapper, run[0]);
      wrapper.append(...run);
    }));
    sheet.deleteRule(0);
    parsed = true;
    if (jump) settle(jump);
  }

  // Blocks come into sight with their real height only a frame after a jump has put them
  // there, and all but the first blocks are not there at all while the page is parsed: a jump
  // is made again at every frame in which the view has drifted from where it was asked to go,
  // until the page has loaded and the view has stayed there for a frame. A jump made while
  // parsing is made once the page is parsed. Whatever the user does next ends it, and so does
  // the time a jump on a loaded page may take.
  let parsed = false;
  let jump = null;
  const scroller = () => document.scrollingElement;
  const framesAfterLoad = 120;

  function settle(made) {
    jump = made;
    if (!parsed) return;
    let placedTop = null;
    let lastDistance = null;
    let stayed = 0;
    let loadedFrames = 0;
    const again = () => {
      if (jump !== made) return;
      const distance = made.distance();
      const still = scroller().scrollTop === placedTop && distance === lastDistance;
      lastDistance = distance;
      // As near as it gets: a target near the end cannot come to the top.
      const there = Math.abs(distance) <= 1 || still;
      const loaded = document.readyState === 'complete';
      stayed = there && loaded ? stayed + 1 : 0;
      loadedFrames += loaded ? 1 : 0;
      if (stayed === 2 || loadedFrames > framesAfterLoad) {
        jump = null;
        return;
      }
      if (!there) made.go();
      placedTop = scroller().scrollTop;
      requestAnimationFrame(again);
    };
    requestAnimationFrame(again);
  }

  // A jump: how to make it, and how far the view is from where it leads.
  const jumpTo = (go, distance) => ({go, distance});
  const toEnd = () => jumpTo(
      () => scroller().scrollTop = scroller().scrollHeight,
      () => scroller().scrollHeight - scroller().clientHeight - scroller().scrollTop);
  const toStart = () => jumpTo(() => scroller().scrollTop = 0, () => scroller().scrollTop);
  // To the target's own top, as a link's own jump does, also for an empty anchor. While the
  // page is parsed the target may be still to come.
  const toTarget = (name) => {
    const top = () => {
      const target = document.getElementById(name) || document.getElementsByName(name)[0];
      return target ? target.getBoundingClientRect().top : 0;
    };
    return jumpTo(() => scroller().scrollTop += top(), top);
  };

  function jumpOfKey(event) {
    if (event.altKey || event.shiftKey || event.metaKey) return null;
    if (event.key === 'End') return toEnd();
    if (event.key === 'Home') return toStart();
    return null;
  }

  // The name of the place a link within the page leads to: a note, or a contents entry.
  function targetOfClick(event) {
    const link = event.target.closest && event.target.closest('a[href], area[href]');
    if (!link || link.hash.length < 2 || link.href.split('#')[0] !== location.href.split('#')[0]) {
      return null;
    }
    return decodeURIComponent(link.hash.slice(1));
  }

  document.addEventListener('keydown', (event) => {
    const made = jumpOfKey(event);
    if (made) {
      settle(made);
    } else {
      jump = null;
    }
  }, true);
  document.addEventListener('click', (event) => {
    const target = targetOfClick(event);
    jump = null;
    if (target) settle(toTarget(target));
  }, true);
  for (const type of ['wheel', 'mousedown', 'touchstart']) {
    document.addEventListener(type, () => jump = null, {capture: true, passive: true});
  }

  // A copy or a drag of a selection takes the markup of all it spans, with the styles that
  // apply to it: it must be the page's own. The groups it touches give way to their blocks
  // first, for good, and until it has been taken no rule of the view's applies to a block in
  // the body. Those blocks are laid out in full meanwhile: a skipped block could not be taken.
  function ungroupSelection() {
    const selection = getSelection();
    if (selection.rangeCount === 0 || selection.isCollapsed) return;
    const range = selection.getRangeAt(0);
    const touched = Array.prototype.filter.call(
        document.body.children, (node) => isGroup(node) && range.intersectsNode(node));
    keepingSelection(() => touched.forEach((group) => group.replaceWith(...group.childNodes)));
    blocksRule.selectorText = `${groupTag} > *`;
    setTimeout(() => blocksRule.selectorText = blocksSelector);
  }
  for (const type of ['copy', 'dragstart']) {
    document.addEventListener(type, ungroupSelection, true);
  }

  document.addEventListener('DOMContentLoaded', group, {once: true});
})();
