// Touch keys and drum pads: each press goes into the program as the key the
// keyboard gives for it, by the keyboard's own way in, so a touch is no new
// input to the program. Fingers by touch events, a pen or a mouse by
// pointer events; every finger on its own, so two pads struck together are
// two presses.
'use strict';

const touchKeys = {
  // What the keyboard's event would say for each control (a US layout;
  // + is Shift with the = key, as typed).
  pads: [
    ['1', 'Kick'], ['2', 'Snare'], ['3', 'Hi-hat'], ['4', 'Open hat'], ['5', 'Crash'],
    ['6', 'Hi tom'], ['7', 'Mid tom'], ['8', 'Lo tom'], ['9', 'Random'],
  ],
  editKeys: [
    { id: 'esc', label: 'Esc', title: 'Quit', code: 'Escape', key: 'Escape', confirm: true },
    { id: 'f1', label: 'F1', title: 'Song', code: 'F1', key: 'F1' },
    { id: 'f2', label: 'F2', title: 'Variant', code: 'F2', key: 'F2' },
    { id: 'minus', label: '−', title: 'Slower', code: 'Minus', key: '-', repeats: true },
    { id: 'up', label: '↑', title: 'Drum', code: 'ArrowUp', key: 'ArrowUp', repeats: true },
    { id: 'plus', label: '+', title: 'Faster', code: 'Equal', key: '+', shift: true, repeats: true },
    { id: 'left', label: '←', title: 'Slot', code: 'ArrowLeft', key: 'ArrowLeft', repeats: true },
    { id: 'down', label: '↓', title: 'Drum', code: 'ArrowDown', key: 'ArrowDown', repeats: true },
    { id: 'right', label: '→', title: 'Slot', code: 'ArrowRight', key: 'ArrowRight', repeats: true },
    { id: 'space', label: 'Play', title: 'Space', code: 'Space', key: ' ' },
    { id: 'enter', label: 'Stop', title: 'Enter', code: 'Enter', key: 'Enter' },
  ],
  // What a screen reader says for each editor key.
  spoken: { esc: 'Quit (Esc)', f1: 'Song file on and off (F1)', f2: 'Drum variant (F2)', minus: 'Slower (-)',
            up: 'Drum up', plus: 'Faster (+)', left: 'Slot left', down: 'Drum down', right: 'Slot right',
            space: 'Play or pause (Space)', enter: 'Stop (Enter)' },
  // A held arrow or tempo key repeats as a PC keyboard's typematic does.
  repeatDelayMs: 500,
  repeatEveryMs: 90,
  litMs: 120,
  storageKey: 'ketoba.touchKeys',

  // The keyboard's own path: the event a key press makes, handed to the
  // page's key handler as the keyboard hands it, on the canvas.
  press(control) {
    document.getElementById('screen').dispatchEvent(new KeyboardEvent('keydown', {
      code: control.code, key: control.key, shiftKey: !!control.shift, bubbles: true, cancelable: true }));
  },

  build() {
    const panel = document.createElement('div');
    panel.id = 'touch';
    const pads = document.createElement('div');
    pads.id = 'pads';
    pads.setAttribute('aria-label', 'Drum pads');
    for (const [digit, name] of this.pads) {
      const control = { id: 'pad' + digit, code: 'Digit' + digit, key: digit };
      pads.append(this.button(control, 'pad', `<b>${digit}</b><span>${name}</span>`, `${name} (${digit})`));
    }
    const keys = document.createElement('div');
    keys.id = 'editKeys';
    keys.setAttribute('aria-label', 'Editor keys');
    for (const control of this.editKeys) {
      keys.append(this.button(control, 'key', `<b>${control.label}</b><span>${control.title}</span>`,
                              this.spoken[control.id]));
    }
    panel.append(keys, pads);
    document.querySelector('main').append(panel, this.quitDialog());
    this.toggleButton();
    // Full screen with the keys is the whole page, not the canvas alone.
    document.getElementById('fullscreen').addEventListener('click', (event) => {
      if (!document.body.classList.contains('touch-keys')) return;
      event.stopImmediatePropagation();
      document.documentElement.requestFullscreen().catch(() => {});
      document.getElementById('screen').focus();
    }, true);
    this.fitScreen();
  },

  // The screen gets what the page's own lines and controls leave.
  fitScreen() {
    const main = document.querySelector('main');
    const measure = () => {
      // From the top of the first to the bottom of the last of the page's
      // own lines, less the screen: what the screen must leave room for.
      let top = Infinity;
      let bottom = -Infinity;
      for (const element of main.children) {
        if (element.id === 'touch' || element.tagName === 'DIALOG') continue;
        const style = getComputedStyle(element);
        if (style.display === 'none' || style.position === 'fixed' || style.position === 'absolute') continue;
        const box = element.getBoundingClientRect();
        top = Math.min(top, box.top - parseFloat(style.marginTop));
        bottom = Math.max(bottom, box.bottom + parseFloat(style.marginBottom));
      }
      const screen = document.getElementById('screen').getBoundingClientRect().height;
      document.body.style.setProperty('--info', Math.max(0, Math.ceil(bottom - top - screen)) + 'px');
    };
    const sizes = new ResizeObserver(measure);
    const watch = () => { for (const element of main.children) sizes.observe(element); };
    new MutationObserver(() => { watch(); measure(); }).observe(main, { childList: true });
    watch();
  },

  button(control, kind, html, label) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = kind;
    button.id = 'touch-' + control.id;
    button.innerHTML = html;
    button.setAttribute('aria-label', label);
    // The keyboard has its keys: Tab skips these.
    button.tabIndex = -1;
    // Fingers by touch events, the rest by pointer events. A touchstart
    // listener that takes the touch tells the browser at once that nothing
    // scrolls: with pointer events alone, Chrome holds the page's timers back
    // for some 20 ms after each touch, and the sound with them.
    button.addEventListener('touchstart', (event) => {
      event.preventDefault();
      for (let i = 0; i < event.changedTouches.length; i++) this.down(button, control, true);
    }, { passive: false });
    for (const type of ['touchend', 'touchcancel']) {
      button.addEventListener(type, (event) => {
        event.preventDefault();
        this.up(button, type === 'touchend', event.targetTouches.length);
      }, { passive: false });
    }
    button.addEventListener('pointerdown', (event) => {
      if (event.pointerType === 'touch') return;
      // No focus, no text selection, no compatibility mouse events.
      event.preventDefault();
      if (event.button === 0) this.down(button, control, false);
    });
    for (const type of ['pointerup', 'pointercancel', 'pointerleave']) {
      button.addEventListener(type, (event) => {
        if (event.pointerType !== 'touch' && button.held) this.up(button, type === 'pointerup', 0);
      });
    }
    button.addEventListener('contextmenu', (event) => event.preventDefault());
    // A click with no pointer before it: a screen reader's or switch's.
    button.addEventListener('click', (event) => { if (event.detail === 0) this.act(control); });
    return button;
  },

  down(button, control, touched) {
    if (ketobaPage.state === 'waiting' && touched) {
      // A browser lets sound start only once a touch ends: the first
      // press is given when the finger lifts.
      button.pending = control;
    } else {
      this.act(control);
    }
    this.light(button);
    clearTimeout(button.repeat);
    if (control.repeats && !button.pending) {
      button.repeat = setTimeout(function again() {
        touchKeys.act(control);
        button.repeat = setTimeout(again, touchKeys.repeatEveryMs);
      }, this.repeatDelayMs);
    }
  },

  // Lit once the program has had its turn: a change to the page's looks
  // makes Chrome paint before it runs the program's wake-up, some 10 ms
  // later, and the sound with it. The wake-up is a posted message; this
  // one comes after it.
  light(button) {
    button.held = true;
    button.litSince = performance.now();
    this.lights.push(button);
    this.lightChannel.port2.postMessage(0);
  },
  lights: [],
  lightChannel: new MessageChannel(),

  // Dark again once shown for a moment at least, so a quick tap is seen.
  darken(button) {
    const left = this.litMs - (performance.now() - button.litSince);
    setTimeout(() => { if (!button.held) button.classList.remove('lit'); }, Math.max(1, left));
  },

  // `fingers`: those still on the button; it goes dark when the last lifts.
  up(button, released, fingers) {
    if (button.pending && released) this.act(button.pending);
    button.pending = null;
    if (fingers > 0) return;
    button.held = false;
    clearTimeout(button.repeat);
    this.darken(button);
  },

  act(control) {
    if (ketobaPage.state === 'loading' || ketobaPage.state === 'ended') return;
    if (control.confirm) this.askToQuit(control);
    else this.press(control);
  },

  quitDialog() {
    const dialog = document.createElement('dialog');
    dialog.id = 'quit';
    dialog.innerHTML = '<form method="dialog"><p>Quit KETOBA? The screen fades out and the program ends.</p>' +
      '<button value="quit" id="quitYes">Quit</button> <button value="stay" id="quitNo">Keep playing</button></form>';
    dialog.addEventListener('close', () => {
      if (dialog.returnValue === 'quit') this.press(dialog.control);
    });
    return dialog;
  },

  askToQuit(control) {
    const dialog = document.getElementById('quit');
    if (dialog.open) return;
    dialog.control = control;
    dialog.returnValue = '';
    dialog.showModal();
  },

  // With a keyboard the pads may be in the way: one button hides and
  // shows them, and the choice is kept for the next visit.
  toggleButton() {
    const button = document.createElement('button');
    button.type = 'button';
    button.id = 'touchToggle';
    const show = (shown) => {
      document.body.classList.toggle('touch-keys', shown);
      button.textContent = shown ? 'Hide touch keys' : 'Show touch keys';
      button.setAttribute('aria-pressed', String(shown));
    };
    let stored = null;
    try { stored = localStorage.getItem(this.storageKey); } catch (e) { /* storage refused */ }
    show(stored !== 'hidden');
    button.addEventListener('click', () => {
      const shown = !document.body.classList.contains('touch-keys');
      show(shown);
      try { localStorage.setItem(this.storageKey, shown ? 'shown' : 'hidden'); } catch (e) { /* not kept */ }
    });
    document.getElementById('controls').append(button);
  },
};

touchKeys.lightChannel.port1.onmessage = () => {
  const button = touchKeys.lights.shift();
  button.classList.add('lit');
  if (!button.held) touchKeys.darken(button);
};

window.addEventListener('DOMContentLoaded', () => {
  touchKeys.build();
  // No pinch or double-tap zoom, no scrolling and no selection while the
  // program runs with the touch keys shown.
  document.addEventListener('gesturestart', (event) => event.preventDefault());
});
