// After one visit the page plays with no server: a service worker keeps its
// files. A newer build waits until the user takes it, so a song being
// played is never cut off by a reload nobody asked for.
'use strict';

const offline = {
  registration: null,

  start() {
    // Service workers need http(s) (127.0.0.1 counts as secure) or https.
    if (!('serviceWorker' in navigator) || !/^https?:$/.test(location.protocol)) return;
    const hadWorker = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (hadWorker && this.taking) location.reload();
    });
    navigator.serviceWorker.register('service_worker.js').then((registration) => {
      this.registration = registration;
      if (registration.waiting && navigator.serviceWorker.controller) this.offer(registration.waiting);
      registration.addEventListener('updatefound', () => {
        const worker = registration.installing;
        worker.addEventListener('statechange', () => {
          // The first worker just keeps the files; a later one is a new version.
          if (worker.state === 'installed' && navigator.serviceWorker.controller) this.offer(worker);
        });
      });
    }, () => { /* no offline copy: the page works as before */ });
  },

  offer(worker) {
    let notice = document.getElementById('update');
    if (!notice) {
      notice = document.createElement('p');
      notice.id = 'update';
      notice.setAttribute('role', 'status');
      notice.innerHTML = 'A newer version of KETOBA is ready. <button type="button" id="updateNow">Reload</button>';
      document.querySelector('main').prepend(notice);
    }
    document.getElementById('updateNow').onclick = () => {
      this.taking = true;
      worker.postMessage('take the new version');
    };
  },
};

offline.start();
